// Veltrana's builds besides the VST 2 library, as far as this build makes them: the format's
// name and what vst2host is given for it. Each test target defines the macros it depends on.
#pragma once

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> veltranaOtherFormats()
{
    std::vector<std::pair<std::string, std::string>> formats;
#ifdef VELTRANA_LV2_BUNDLE
    formats.emplace_back("LV2", VELTRANA_LV2_BUNDLE);
#endif
#ifdef VELTRANA_VST3_BUNDLE
    formats.emplace_back("VST 3", VELTRANA_VST3_BUNDLE);
#endif
#ifdef VELTRANA_CLAP_MODULE
    formats.emplace_back("CLAP", VELTRANA_CLAP_MODULE);
#endif
    return formats;
}
