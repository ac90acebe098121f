#include "lv2/grain_shift_lv2.h"

#include <bit>
#include <limits>

GrainShiftLv2::GrainShiftLv2(double sampleRate) { core.setSampleRate(sampleRate); }

void GrainShiftLv2::connectPort(std::uint32_t port, void* data)
{
    switch (port) {
    case kPortInLeft: inputs[0] = static_cast<const float*>(data); break;
    case kPortInRight: inputs[1] = static_cast<const float*>(data); break;
    case kPortOutLeft: outputs[0] = static_cast<float*>(data); break;
    case kPortOutRight: outputs[1] = static_cast<float*>(data); break;
    default:
        if (port < kNumLv2Ports)
            controls[port - kFirstControlPort] = static_cast<const float*>(data);
        break;
    }
}

// The ports keep what was applied: a value the host changed meanwhile differs and is
// applied at the next run, an unchanged one costs nothing.
void GrainShiftLv2::activate() {}

void GrainShiftLv2::run(std::uint32_t frames)
{
    applyChangedControls();
    const std::uint32_t most = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const std::int32_t count = static_cast<std::int32_t>(frames < most ? frames : most);
    core.process(inputs[0], inputs[1], outputs[0], outputs[1], count, GrainShiftCore::Output::replace);
}

// Each port read once; compared by its bits, so a port that keeps sending the same value
// (not a number included) costs nothing after the first run.
void GrainShiftLv2::applyChangedControls()
{
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        if (!controls[i])
            continue;
        const float value = *controls[i];
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if (applied[i] && bits == appliedBits[i])
            continue;
        core.setPhysical(i, clampToPort(i, value));
        appliedBits[i] = bits;
        applied[i] = true;
    }
}

// The voices forget what they played, as a VST 2 host's suspend has them.
void GrainShiftLv2::deactivate() { core.suspend(); }
