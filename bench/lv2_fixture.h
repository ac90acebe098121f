// The LV2 plug-in as a host runs it: every control port connected to a value the benchmark
// changes, stereo noise in, activated and run once.
#pragma once

#include "bench_support.h"
#include "lv2/grain_shift_lv2.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace bench {

struct Lv2Fixture {
    static constexpr std::uint32_t kBlock = 64;

    std::unique_ptr<GrainShiftLv2> plugin;
    Stereo in = noise(kBlock);
    Stereo out = noise(kBlock);
    float controls[kNumParameters] = {};

    Lv2Fixture(double rate, const float (&start)[kNumParameters]) : plugin(std::make_unique<GrainShiftLv2>(rate))
    {
        std::copy(std::begin(start), std::end(start), controls);
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            plugin->connectPort(kFirstControlPort + i, &controls[i]);
        plugin->connectPort(kPortInLeft, in.l.data());
        plugin->connectPort(kPortInRight, in.r.data());
        plugin->connectPort(kPortOutLeft, out.l.data());
        plugin->connectPort(kPortOutRight, out.r.data());
        plugin->activate();
        plugin->run(kBlock);
    }
    // The plug-in holds the addresses of the ports: the fixture stays where it was made.
    Lv2Fixture(const Lv2Fixture&) = delete;
    Lv2Fixture& operator=(const Lv2Fixture&) = delete;
};

}  // namespace bench
