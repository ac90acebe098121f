// The LV2 plug-in: the shared core behind LV2's ports. Audio ports are the host's buffers as
// they are (in place and all four on one buffer included); control ports are read once per
// run, and each one whose value changed since it was last applied goes to the core's
// physical setter in port order, clamped to the port's range: a change costs what a host's
// parameter change costs in VST 2, and nothing here allocates or waits.
//
// Threads as LV2 has them: instantiate, activate, deactivate and cleanup on the host's
// instantiation thread, connect_port and run on the audio thread (or between runs).
#pragma once

#include "effect/grain_shift_core.h"
#include "lv2/lv2_ports.h"

#include <cstdint>

class GrainShiftLv2 {
public:
    explicit GrainShiftLv2(double sampleRate);

    bool valid() const { return core.valid(); }

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);
    void deactivate();

private:
    void applyChangedControls();

    GrainShiftCore core;
    const float* inputs[2] = {};
    float* outputs[2] = {};
    const float* controls[kNumParameters] = {};
    // The bits of each control's value as last applied; a port not yet applied has none.
    std::uint32_t appliedBits[kNumParameters] = {};
    bool applied[kNumParameters] = {};
};
