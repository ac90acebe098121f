#include "editor/grain_shift_editor.h"

#include <bit>
#include <climits>
#include <cmath>
#include <utility>

#include "editor/value_converters.h"
#include "effect/parameters.h"
#include "gui/canimknob.h"
#include "gui/cbitmap.h"
#include "gui/cframe.h"
#include "gui/coptionmenu.h"
#include "gui/cparamdisplay.h"
#include "gui/platform/bitmap_resources.h"
#include "gui/platform/platform_window.h"

namespace {

struct KnobPlace {
    std::int32_t tag;
    CRect knob;
    CRect display;
    CParamDisplay::StringConvert convert;
};

// In the order the knobs and displays are kept and built.
constexpr KnobPlace kKnobPlaces[GrainShiftEditor::kKnobCount] = {
    {kNumVoices, {192, 120, 224, 152}, {183, 155, 231, 171}, convertVoices},
    {kGrainSize, {42, 107, 74, 139}, {34, 142, 82, 158}, convertGrainSize},
    {kCoarse, {132, 44, 164, 76}, {124, 80, 172, 96}, convertCoarse},
    {kFine, {132, 120, 164, 152}, {124, 155, 172, 171}, convertFine},
    {kFeedback, {192, 44, 224, 76}, {183, 80, 231, 96}, convertPercent},
    {kDryWet, {260, 44, 292, 76}, {251, 80, 299, 96}, convertDryWet},
    {kSpread, {260, 120, 292, 152}, {251, 155, 299, 171}, convertPercent},
};
constexpr CRect kWindowMenuPlace{8, 48, 108, 64};

constexpr int kStripFrames = 101;
constexpr int kStripFrameHeight = 32;
constexpr float kKnobDefault = 0.5f;
constexpr float kShiftZoom = 100.0f;
constexpr int kTextSize = 12;  // pixels at 1x
// Where the window is larger than the picture (a host stretched it): the face's grey.
constexpr CColor kSurroundColour{200, 200, 200, 255};

// The Window menu sends entry k as k times the float nearest 1 / scale (1/9); reading a value
// back as floor(v * scale) in double precision then gives k again, since that float lies
// above 1/9. The menu's entries are the table's Window choices, in order.
constexpr double kWindowScale = kParameters[kWindow].scale;
constexpr float kWindowStep = static_cast<float>(1.0 / kWindowScale);
static_assert(kWindowStep == std::bit_cast<float>(0x3DE38E39u));

// -1 (no entry) where the product does not fit an int: hosts may automate any float.
int windowEntryOf(float value)
{
    double entry = std::floor(double(value) * kWindowScale);
    return entry >= double(INT_MIN) && entry <= double(INT_MAX) ? static_cast<int>(entry) : -1;
}

// Knobs and displays are kept in tag order without the menu's tag.
int slotOf(std::int32_t tag)
{
    if (tag < 0 || tag >= kNumParameters || tag == kWindow)
        return -1;
    return tag < kWindow ? tag : tag - 1;
}

bool isEditorTag(int tag) { return tag == kWindow || slotOf(tag) >= 0; }

template <typename Display>
void applyTextSettings(Display* d, int size)
{
    d->setFont(kNormalFont);
    d->setFontSize(size);
    d->setTxtFace(kBoldFace);
    d->setFontColor(kWhiteCColor);
    d->setBackColor(kBlackCColor);
}

}  // namespace

int GrainShiftEditor::nearestScale(double factor)
{
    if (!(factor > 0.0))
        return kScales[0];
    int best = kScales[0];
    for (int hundredths : kScales) {
        // Halfway between two scales goes to the larger.
        if (std::fabs(factor * 100.0 - hundredths) <= std::fabs(factor * 100.0 - best))
            best = hundredths;
    }
    return best;
}

double GrainShiftEditor::systemScale(void* parentWindow) { return gui::desktopScale(parentWindow); }

GrainShiftEditor::GrainShiftEditor(EditorController& c) : controller(c), uiThread(std::this_thread::get_id())
{
    background = new CBitmap(kBackgroundBitmap);
}

int GrainShiftEditor::scaledResource(int resourceId) const
{
    return scaleHundredths == 100 ? resourceId : resourceId * 1000 + scaleHundredths;
}

bool GrainShiftEditor::setScale(double factor)
{
    int wanted = nearestScale(factor);
    if (wanted == scaleHundredths)
        return false;
    if (wanted != 100 && gui::findBitmapResource(kBackgroundBitmap * 1000 + wanted).data == nullptr)
        return false;  // no artwork for it: stay as we are
    bool wasOpen = isOpen();
    void* openIn = parent;
    close();
    scaleHundredths = wanted;
    if (wasOpen)
        open(openIn);
    return true;
}

void GrainShiftEditor::scaleChangedByWindowSystem(double factor) { reportedScale = nearestScale(factor); }

bool GrainShiftEditor::takeScaleChange() { return std::exchange(scaleChangedFlag, false); }

GrainShiftEditor::~GrainShiftEditor()
{
    // A host that deletes the plug-in with its editor still open loses no window.
    close();
    background->forget();
}

int GrainShiftEditor::getWidth() const { return scaled(background->getWidth()); }

int GrainShiftEditor::getHeight() const { return scaled(background->getHeight()); }

CBitmap* GrainShiftEditor::getBackgroundBitmap() const { return scaledBackground ? scaledBackground : background; }

CAnimKnob* GrainShiftEditor::getKnob(int tag) const
{
    int slot = slotOf(tag);
    return isOpen() && slot >= 0 ? knobs[slot] : nullptr;
}

CParamDisplay* GrainShiftEditor::getDisplay(int tag) const
{
    int slot = slotOf(tag);
    return isOpen() && slot >= 0 ? displays[slot] : nullptr;
}

int GrainShiftEditor::eventDescriptor() const
{
    return isOpen() && frame ? frame->getEventDescriptor() : -1;
}

void* GrainShiftEditor::nativeWindow() const { return isOpen() && frame ? frame->getNativeWindow() : nullptr; }

bool GrainShiftEditor::open(void* parentWindow)
{
    // A host that opens again without closing would otherwise lose the first frame, its
    // window and its bitmap references.
    close();
    uiThread = std::this_thread::get_id();
    // Whatever other threads recorded until now is read afresh below; what they record
    // from here on is applied at the next idle.
    pendingIndices = 0;
    CAnimKnob::setKnobMode(kLinearMode);
    parent = parentWindow;

    if (scaleHundredths != 100) {
        // Inflated for as long as the editor is open: a closed editor holds the 1x one only.
        scaledBackground = new CBitmap(scaledResource(kBackgroundBitmap));
        if (scaledBackground->getWidth() != getWidth() || scaledBackground->getHeight() != getHeight()) {
            scaledBackground->forget();  // damaged artwork: 1x rather than a wrong picture
            scaledBackground = nullptr;
            scaleHundredths = 100;
        }
    }
    frame = new CFrame(CRect(0, 0, getWidth(), getHeight()), parentWindow, this);
    frame->setBackground(getBackgroundBitmap());
    frame->setBackgroundColor(kSurroundColour);
    frame->setScaleListener([this](double factor) { scaleChangedByWindowSystem(factor); });
    buildControls();
    openFlag = true;
    return true;
}

void GrainShiftEditor::buildControls()
{
    auto* strip = new CBitmap(scaledResource(kKnobStripBitmap));
    const int textSize = scaled(kTextSize);

    windowMenu = new COptionMenu(scaled(kWindowMenuPlace), this, kWindow, nullptr, nullptr, kCheckStyle);
    for (const ParameterChoice& choice : kWindowChoices)
        windowMenu->addEntry(choice.menuLabel);
    float window = controller.getParameter(kWindow);
    windowMenu->setValue(window);
    windowMenu->setCurrent(windowEntryOf(window));
    applyTextSettings(windowMenu, textSize);
    frame->addView(windowMenu);

    for (int slot = 0; slot < kKnobCount; ++slot) {
        const KnobPlace& place = kKnobPlaces[slot];
        float value = controller.getParameter(place.tag);

        auto* knob = new CAnimKnob(scaled(place.knob), this, place.tag, kStripFrames, scaled(kStripFrameHeight), strip,
                                   CPoint(0, 0));
        knob->setDefaultValue(kKnobDefault);
        knob->setValue(value);
        knob->setZoomFactor(kShiftZoom);
        knob->setTravel(scaled(CAnimKnob::linearTravel));
        knob->setTransparency(true);
        frame->addView(knob);
        knobs[slot] = knob;

        auto* display = new CParamDisplay(scaled(place.display), nullptr, 0);
        display->setValue(value);
        display->setStringConvert(place.convert);
        applyTextSettings(display, textSize);
        frame->addView(display);
        displays[slot] = display;
    }

    // The knobs hold the strip from here on; it goes with the last of them.
    strip->forget();
}

void GrainShiftEditor::close()
{
    openFlag = false;
    // A knob held down as its window goes ends its gesture on the way out.
    delete frame;
    frame = nullptr;
    if (scaledBackground) {
        scaledBackground->forget();
        scaledBackground = nullptr;
    }
    for (std::int32_t index = 0; heldIndices != 0; ++index) {
        if (heldIndices & (1u << index)) {
            heldIndices &= ~(1u << index);
            controller.endEdit(index);
        }
    }
}

void GrainShiftEditor::idle()
{
    uiThread = std::this_thread::get_id();
    // Applied here, outside the window's own event handling, since it rebuilds the window.
    if (int reported = std::exchange(reportedScale, 0); reported != 0 && setScale(reported / 100.0))
        scaleChangedFlag = true;
    std::uint32_t pending = pendingIndices.exchange(0);
    if (pending && isOpen() && frame) {
        for (std::int32_t index = 0; index < kNumParameters; ++index)
            if (pending & (1u << index))
                applyParameter(index, controller.getParameter(index));  // the last value stored
    }
    if (frame)
        frame->idle();
}

void GrainShiftEditor::draw()
{
    if (frame)
        frame->draw();
}

void GrainShiftEditor::parameterChanged(std::int32_t index, float value)
{
    if (!onUiThread()) {
        // Off the UI thread no control is touched: the editor may be opening or closing
        // right now. The index is recorded even while closed, so that a change racing
        // with open is applied at the first idle instead of being lost.
        if (isParameterIndex(index))
            pendingIndices.fetch_or(1u << index);
        return;
    }
    if (frame == nullptr || !isOpen())
        return;
    applyParameter(index, value);
}

void GrainShiftEditor::applyParameter(std::int32_t index, float value)
{
    if (index == kWindow) {
        windowMenu->setValue(value);
        windowMenu->setCurrent(windowEntryOf(value));
        windowMenu->setDirty(true);
        windowMenu->redraw();
        return;
    }
    int slot = slotOf(index);
    if (slot < 0)
        return;
    // The plug-in's stored value, not the one passed: both controls show what it holds.
    if (knobs[slot])
        knobs[slot]->setValue(controller.getParameter(index));
    if (displays[slot])
        displays[slot]->setValue(controller.getParameter(index));
}

void GrainShiftEditor::valueChanged(CDrawContext*, CControl* control)
{
    int tag = control->getTag();
    if (tag == kWindow)
        controller.performEdit(kWindow, float(windowMenu->getCurrent()) * kWindowStep);
    else if (slotOf(tag) >= 0)
        controller.performEdit(tag, control->getValue());
}

void GrainShiftEditor::controlBeginEdit(CControl* control)
{
    int tag = control->getTag();
    if (!isEditorTag(tag) || (heldIndices & (1u << tag)))
        return;
    heldIndices |= 1u << tag;
    controller.beginEdit(tag);
}

void GrainShiftEditor::controlEndEdit(CControl* control)
{
    int tag = control->getTag();
    if (!isEditorTag(tag) || !(heldIndices & (1u << tag)))
        return;
    heldIndices &= ~(1u << tag);
    controller.endEdit(tag);
}
