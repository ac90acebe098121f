// The factory presets the LV2 bundle carries: the start values ("Init") and the kit's factory
// settings (effect/factory_settings.h), which the command-line host's demo renders. Each preset
// holds all eight controls: the start value where it names no change.
#pragma once

#include "effect/factory_settings.h"
#include "lv2/lv2_ports.h"

#include <array>
#include <cstdint>
#include <string_view>

using Lv2Preset = FactorySetting;

inline constexpr std::array<Lv2Preset, 1 + kFactorySettings.size()> kFactoryPresets = [] {
    std::array<Lv2Preset, 1 + kFactorySettings.size()> presets{};
    presets[0] = {"init", "Init", "the start values", {}, 0};
    for (std::size_t i = 0; i < kFactorySettings.size(); ++i)
        presets[i + 1] = kFactorySettings[i];
    return presets;
}();

inline std::array<float, kNumParameters> presetValues(const Lv2Preset& preset)
{
    std::array<float, kNumParameters> values{};
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        values[i] = lv2PortDefault(i);
    for (std::int32_t c = 0; c < preset.numChanges; ++c)
        values[preset.changes[c].index] = static_cast<float>(preset.changes[c].physical);
    return values;
}

inline std::string_view presetUriPrefix() { return "urn:kelvaro:veltrana:preset:"; }
