#include "vst3/grain_shift_view.h"

#include "gui/platform/module_handle.h"
#include "vst3/grain_shift_component.h"
#include "vst3/view_factory.h"

#include <cstring>
#include <new>

namespace grain_shift_vst3 {

using namespace vst3;

namespace {

#if defined(_WIN32)
constexpr const char* kOurPlatformType = kPlatformTypeHWND;
#else
constexpr const char* kOurPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace

IPlugView* createGrainShiftView(GrainShiftComponent& component) { return new (std::nothrow) GrainShiftView(component); }

void recordViewModule(void* module) { gui::setModuleHandle(module); }

GrainShiftView::GrainShiftView(GrainShiftComponent& owner) : component(owner)
{
    component.addRef();
    for (int32 id = 0; id < kNumVst3Parameters; ++id)
        seenChanges[id] = component.changeCount(static_cast<ParamID>(id));
}

GrainShiftView::~GrainShiftView()
{
    removed();
    frame.reset();
    component.release();
}

tresult GrainShiftView::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (answerInterface<FUnknown>(iid, static_cast<IPlugView*>(this), obj) ||
        answerInterface<IPlugView>(iid, this, obj) || answerInterface<IPlugViewContentScaleSupport>(iid, this, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 GrainShiftView::addRef() { return references.fetch_add(1) + 1; }

uint32 GrainShiftView::release()
{
    const uint32 left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

tresult GrainShiftView::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kOurPlatformType) == 0 ? kResultTrue : kResultFalse;
}

// A parent that is no window, or no window system to show one on, is a failure: an editor
// nobody sees would be reported as shown. (Ardour asserts success, but only ever passes the
// X window of its own widget, which is there.)
tresult GrainShiftView::attached(void* parent, FIDString type)
{
    if (!parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    removed();
    if (!hostScaled && view.setScale(GrainShiftEditor::systemScale(parent)))
        askFrameForSize();
    view.open(parent);
    if (view.nativeWindow() == nullptr) {
        view.close();
        return kResultFalse;
    }
    attachedFlag = true;
    startTimer();
    followChanges();
    view.idle();
    return kResultOk;
}

// The run loop: the frame's (the usual place), else the host context's or the handler's.
void GrainShiftView::startTimer()
{
    timer.reset();
    watchedDescriptor = view.eventDescriptor();
    for (FUnknown* source : {static_cast<FUnknown*>(frame.get()), component.hostContext(),
                             static_cast<FUnknown*>(component.componentHandler())}) {
        if (!timer && source)
            timer = UiTimer::start(source, *this, kIdleMs, watchedDescriptor);
    }
#if defined(_WIN32)
    if (!timer)
        timer = UiTimer::start(nullptr, *this, kIdleMs);
#endif
}

void GrainShiftView::askFrameForSize()
{
    if (!frame)
        return;
    ViewRect size{0, 0, view.getWidth(), view.getHeight()};
    frame->resizeView(this, &size);
}

tresult GrainShiftView::setContentScaleFactor(float factor)
{
    if (!(factor > 0.0f))
        return kInvalidArgument;
    hostScaled = true;
    if (!view.setScale(factor))
        return kResultOk;
    // An open editor was built again at its new size: on a new X connection, so the run
    // loop is told of its descriptor (this is a host call, not the timer's own callback).
    if (attachedFlag && view.eventDescriptor() != watchedDescriptor)
        startTimer();
    askFrameForSize();
    return kResultOk;
}

// The timer stops first, so that no callback reaches a closed editor.
tresult GrainShiftView::removed()
{
    timer.reset();
    if (attachedFlag)
        view.close();
    attachedFlag = false;
    return kResultOk;
}

tresult GrainShiftView::onWheel(float) { return kResultFalse; }
tresult GrainShiftView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult GrainShiftView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult GrainShiftView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    // Hosts size their window before attaching: the size at the scale attached will take.
    if (!hostScaled && !attachedFlag)
        view.setScale(GrainShiftEditor::systemScale(nullptr));
    *size = {0, 0, view.getWidth(), view.getHeight()};
    return kResultOk;
}

tresult GrainShiftView::onSize(ViewRect* newSize) { return newSize ? kResultOk : kInvalidArgument; }
tresult GrainShiftView::onFocus(TBool) { return kResultOk; }

tresult GrainShiftView::setFrame(IPlugFrame* newFrame)
{
    frame.keep(newFrame);
    return kResultOk;
}

tresult GrainShiftView::canResize() { return kResultFalse; }

tresult GrainShiftView::checkSizeConstraint(ViewRect* rect)
{
    if (!rect)
        return kInvalidArgument;
    rect->right = rect->left + view.getWidth();
    rect->bottom = rect->top + view.getHeight();
    return kResultTrue;
}

float GrainShiftView::getParameter(std::int32_t index)
{
    return static_cast<float>(component.getParamNormalized(static_cast<ParamID>(index)));
}

void GrainShiftView::beginEdit(std::int32_t index) { component.reportBeginEdit(static_cast<ParamID>(index)); }

void GrainShiftView::performEdit(std::int32_t index, float value)
{
    const auto id = static_cast<ParamID>(index);
    component.reportEdit(id, value);
    seenChanges[id] = component.changeCount(id);
    view.parameterChanged(index, value);
}

void GrainShiftView::endEdit(std::int32_t index) { component.reportEndEdit(static_cast<ParamID>(index)); }

void GrainShiftView::onUiTimer()
{
    followChanges();
    view.idle();
    // The window moved to a monitor of another density (Windows) and was built anew.
    if (view.takeScaleChange())
        askFrameForSize();
}

void GrainShiftView::followChanges()
{
    for (int32 id = 0; id < kNumParameters; ++id) {
        const uint32 now = component.changeCount(static_cast<ParamID>(id));
        if (now != seenChanges[id]) {
            seenChanges[id] = now;
            view.parameterChanged(id, getParameter(id));
        }
    }
}

}  // namespace grain_shift_vst3
