// The features veltrana-host's LV2 back end offers a plug-in beyond the URID map: the URID unmap,
// the log (to standard error), bounded block lengths and the options that go with them (sample
// rate, smallest, largest and usual block length, atom sequence size), and the worker's
// schedule (host/formats/lv2/lv2_worker.h). Many plug-ins require the options and bounded
// block lengths before they instantiate; convolvers and samplers require the worker.
#pragma once

#include "host/formats/lv2/lv2_urid_map.h"
#include "host/formats/lv2/lv2_worker.h"

#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

class Lv2HostFeatures {
public:
    // The capacity of an atom sequence port's buffer, in bytes.
    static constexpr std::uint32_t kSequenceBytes = 8192;

    explicit Lv2HostFeatures(UridMap& urids);
    Lv2HostFeatures(const Lv2HostFeatures&) = delete;
    Lv2HostFeatures& operator=(const Lv2HostFeatures&) = delete;

    // Whether a feature a plug-in requires is offered.
    static bool supports(const std::string& feature);
    // Whether an option a plug-in requires (opts:requiredOption) is among those given.
    static bool givesOption(const std::string& option);
    // The worker behind the schedule feature, attached once the instance exists.
    Lv2Worker& worker() { return scheduler; }
    // The null-terminated list for instantiate, the options set for `sampleRate` and blocks of
    // 1 to `maxBlockFrames` frames. Valid while this object lives and until the next call.
    const LV2_Feature* const* list(double sampleRate, int maxBlockFrames);

private:
    UridMap& urids;
    LV2_Log_Log log{};
    float rate = 44100.0f;
    std::int32_t minBlock = 1, maxBlock = 4096, nominalBlock = 4096, sequenceSize = kSequenceBytes;
    std::vector<LV2_Options_Option> options;
    LV2_Feature unmapFeature{}, logFeature{}, optionsFeature{}, boundedFeature{};
    Lv2Worker scheduler;
    std::vector<const LV2_Feature*> features;
};
