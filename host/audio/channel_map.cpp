/*
 * Checks the channel counts of a file and a plug-in, then works out which file channels feed each
 * plug-in input. The checks throw before the map exists, so the render loop can size its buffers
 * and pointer arrays from the map without testing the counts again.
 */
#include "host/audio/channel_map.h"

#include "host/support/host_error.h"
#include "host/support/program_name.h"

namespace {
constexpr int kMaxPluginChannels = 64;
}

ChannelMap mapChannels(int fileChannels, int pluginInputs, int pluginOutputs, const std::string& fileName,
                       const std::string& pluginName)
{
    if (fileChannels != 1 && fileChannels != 2)
        failFile(fileName + ": unsupported channel count " + std::to_string(fileChannels) +
                 " (" + std::string(programName()) + " renders mono and stereo files)");
    if (pluginOutputs < 1)
        failPlugin(pluginName + ": the plug-in has no audio outputs (numOutputs " + std::to_string(pluginOutputs) +
                   ")");
    // Zero inputs pass, since a generator has none; zero outputs were refused above.
    if (pluginInputs < 0 || pluginInputs > kMaxPluginChannels || pluginOutputs > kMaxPluginChannels)
        failPlugin(pluginName + ": the plug-in declares " + std::to_string(pluginInputs) + " inputs and " +
                   std::to_string(pluginOutputs) + " outputs (at most " + std::to_string(kMaxPluginChannels) +
                   " each are supported)");
    ChannelMap map;
    map.fileChannels = fileChannels;
    map.outputChannels = pluginOutputs;
    map.inputSources.resize(static_cast<std::size_t>(pluginInputs));
    for (int input = 0; input < pluginInputs; ++input) {
        auto& sources = map.inputSources[static_cast<std::size_t>(input)];
        // Mono is tested first, so one input on a mono file gets {0}, not {0, 1}. A stereo file
        // and four inputs give {0}, {1}, {}, {}.
        if (fileChannels == 1)
            sources = {0};
        else if (pluginInputs == 1)
            sources = {0, 1};
        else if (input < 2)
            sources = {input};
    }
    return map;
}
