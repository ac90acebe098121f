#include "lv2/ui/grain_shift_lv2_ui.h"

#include <bit>

namespace {

// The knob position for a port's value. A port holds only the physical value, and whole-number
// parameters give one value for a span of positions: the start value shows at the start
// position the other formats' editors show it at (NumVoices 2 at 0.2, not the middle of its
// span), so that a fresh editor looks the same in every format; any other value at the middle
// of its span.
float shownPosition(std::int32_t index, float physical)
{
    const float start = kParameters[index].startValue;
    return physical == lv2PortDefault(index) ? start : toNormalised(index, clampToPort(index, physical));
}

}  // namespace

GrainShiftLv2Ui::GrainShiftLv2Ui(const Host& h) : host(h)
{
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        physical[i] = lv2PortDefault(i);
        normalised[i] = shownPosition(i, physical[i]);
    }
}

GrainShiftLv2Ui::~GrainShiftLv2Ui() { view.close(); }

bool GrainShiftLv2Ui::open(void* parent)
{
    view.setScale(host.scaleFactor > 0.0f ? host.scaleFactor : GrainShiftEditor::systemScale(parent));
    view.open(parent);
    window = reinterpret_cast<std::uintptr_t>(view.nativeWindow());
    if (!window) {
        view.close();
        return false;
    }
    if (host.resize)
        host.resize->ui_resize(host.resize->handle, view.getWidth(), view.getHeight());
    return true;
}

void GrainShiftLv2Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    if (port < kFirstControlPort || port >= kNumLv2Ports || format != 0 || size != sizeof(float) || !buffer)
        return;
    const auto index = static_cast<std::int32_t>(port - kFirstControlPort);
    const float value = *static_cast<const float*>(buffer);
    if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(physical[index]))
        return;  // what the editor wrote, or nothing new
    physical[index] = value;
    normalised[index] = shownPosition(index, value);
    view.parameterChanged(index, normalised[index]);
}

int GrainShiftLv2Ui::idle()
{
    view.idle();
    return 0;
}

float GrainShiftLv2Ui::getParameter(std::int32_t index)
{
    return isParameterIndex(index) ? normalised[index] : 0.0f;
}

void GrainShiftLv2Ui::beginEdit(std::int32_t index) { touch(index, true); }

void GrainShiftLv2Ui::performEdit(std::int32_t index, float value)
{
    if (!isParameterIndex(index))
        return;
    normalised[index] = value;
    physical[index] = static_cast<float>(clampToPort(index, clampPhysical(index, toPhysical(index, value))));
    host.write(host.controller, controlPort(index), sizeof(float), 0,
               &physical[index]);
    view.parameterChanged(index, value);
}

void GrainShiftLv2Ui::endEdit(std::int32_t index) { touch(index, false); }

void GrainShiftLv2Ui::touch(std::int32_t index, bool grabbed)
{
    if (host.touch && isParameterIndex(index))
        host.touch->touch(host.touch->handle, controlPort(index), grabbed);
}
