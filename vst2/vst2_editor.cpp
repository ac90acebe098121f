/*
 * Links the host's editor requests, the effect and the GUI view. Open, close and idle go down to
 * the view; the user's gestures come back through the controller methods to the effect. The cached
 * rectangle must follow the view's size, so scale changes are paired with updateRect, whose result
 * decides whether the host is asked to resize.
 */
#include "vst2/vst2_editor.h"

#include <cstdint>
#include <new>

#include "gui/canimknob.h"
#include "gui/platform/module_handle.h"
#include "vst2/audioeffectx.h"
#include "vst2/editor_factory.h"

EditorCreation createEditor(AudioEffectX* effect)
{
    // The editor's base registers it with the effect, which owns it from then on.
    auto* editor = new (std::nothrow) Vst2Editor(effect);
    return editor ? EditorCreation::created : EditorCreation::outOfMemory;
}

void recordEditorModule(void* module) { gui::setModuleHandle(module); }

// The view member is built before this body runs, so its size can already be measured.
Vst2Editor::Vst2Editor(AudioEffectX* e) : AEffEditor(e), effectX(e) { updateRect(); }

Vst2Editor::~Vst2Editor() = default;

bool Vst2Editor::updateRect()
{
    const auto right = static_cast<std::int16_t>(view.getWidth());
    const auto bottom = static_cast<std::int16_t>(view.getHeight());
    const bool changed = rect.right != right || rect.bottom != bottom;
    // ERect's order is top, left, bottom, right: height comes before width.
    rect = {0, 0, bottom, right};
    return changed;
}

void Vst2Editor::askHostForSize()
{
    if (effect)
        effect->callHost(audioMasterSizeWindow, view.getWidth(), view.getHeight());
}

bool Vst2Editor::getRect(ERect** r)
{
    // Only a closed editor is rescaled here; an open one keeps its current scale.
    if (!view.isOpen()) {
        view.setScale(GrainShiftEditor::systemScale(nullptr));
        updateRect();
    }
    *r = &rect;
    return true;
}

bool Vst2Editor::open(void* parentWindow)
{
    view.close();
    if (parentWindow == nullptr)
        return false;
    // True only if both scale and rectangle changed, say from 400 by 300 to 600 by 450.
    const bool resized = view.setScale(GrainShiftEditor::systemScale(parentWindow)) && updateRect();
    updateFlag = true;
    AEffEditor::open(parentWindow);
    view.open(parentWindow);
    if (view.nativeWindow() == nullptr) {
        // No window came of it (the parent does not exist, no display): an editor nobody
        // could see would be reported as open.
        view.close();
        AEffEditor::close();
        return false;
    }
    // Asked last, so a failed open never resizes the host's window.
    if (resized)
        askHostForSize();
    return true;
}

bool Vst2Editor::openOffscreen()
{
    view.close();
    updateFlag = true;
    AEffEditor::open(nullptr);
    return view.open(nullptr);
}

void Vst2Editor::close()
{
    view.close();
    AEffEditor::close();
}

void Vst2Editor::idle()
{
    // The flag is cleared before update runs, so a request arriving meanwhile survives until the
    // next idle.
    if (updateFlag.exchange(false))
        update();
    view.idle();
    // The window moved to a monitor of another density and was built again at its scale.
    if (view.takeScaleChange() && updateRect())
        askHostForSize();
}

void Vst2Editor::postUpdate() { updateFlag = true; }

bool Vst2Editor::setKnobMode(VstInt32 mode)
{
    CAnimKnob::setKnobMode(mode);
    return true;
}

bool Vst2Editor::onWheel(float) { return false; }

void Vst2Editor::setParameter(VstInt32 index, float value)
{
    // The view gets the value even while closed; only the update request needs an open one.
    view.parameterChanged(index, value);
    if (view.isOpen())
        postUpdate();
}

void Vst2Editor::draw(ERect*) { view.draw(); }

void Vst2Editor::doIdleStuff()
{
    if (effect)
        effect->callHost(audioMasterIdle);
}

// Reads from the effect each time, so no second copy can go stale.
float Vst2Editor::getParameter(std::int32_t index) { return effectX->getParameter(index); }

void Vst2Editor::beginEdit(std::int32_t index) { effectX->beginEdit(index); }

void Vst2Editor::performEdit(std::int32_t index, float value) { effectX->setParameterAutomated(index, value); }

void Vst2Editor::endEdit(std::int32_t index) { effectX->endEdit(index); }
