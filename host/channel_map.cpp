/*
 * Decides which file channels each plug-in input hears, and puts that decision into words.
 * mapChannels turns away channel counts it cannot handle and then fills one source list per
 * plug-in input. describe works from the finished map alone, so its branches have to be kept in
 * step with the routing rules in mapChannels.
 */
#include "host/channel_map.h"

#include "host/host_error.h"

namespace {
constexpr int kMaxPluginChannels = 64;
}

ChannelMap mapChannels(int fileChannels, int pluginInputs, int pluginOutputs, const std::string& fileName)
{
    if (fileChannels != 1 && fileChannels != 2)
        failFile(fileName + ": unsupported channel count " + std::to_string(fileChannels) +
                 " (vst2host renders mono and stereo files)");
    if (pluginOutputs < 1)
        failPlugin("the plug-in has no audio outputs (numOutputs " + std::to_string(pluginOutputs) + ")");
    // A negative count has to be caught before the resize below, where -1 would become a huge
    // size_t.
    if (pluginInputs < 0 || pluginInputs > kMaxPluginChannels || pluginOutputs > kMaxPluginChannels)
        failPlugin("the plug-in declares " + std::to_string(pluginInputs) + " inputs and " +
                   std::to_string(pluginOutputs) + " outputs (at most " + std::to_string(kMaxPluginChannels) +
                   " each are supported)");
    ChannelMap map;
    map.fileChannels = fileChannels;
    map.outputChannels = pluginOutputs;
    // Every list starts empty, and one that stays empty means silence: a stereo file into 4 inputs
    // gives {0}, {1}, {}, {}.
    map.inputSources.resize(static_cast<std::size_t>(pluginInputs));
    for (int input = 0; input < pluginInputs; ++input) {
        auto& sources = map.inputSources[static_cast<std::size_t>(input)];
        if (fileChannels == 1)
            sources = {0};
        else if (pluginInputs == 1)
            sources = {0, 1};
        else if (input < 2)
            sources = {input};
    }
    return map;
}

std::string ChannelMap::describe() const
{
    std::string text = fileChannels == 1 ? "mono file" : "stereo file";
    // One input from a mono file or two from a stereo file match no branch below, leaving just
    // "stereo file; 2 output channels".
    const int inputs = static_cast<int>(inputSources.size());
    if (inputs == 0)
        text += ", not fed to the plug-in (it has no inputs)";
    else if (fileChannels == 1 && inputs > 1)
        text += " fed to all " + std::to_string(inputs) + " plug-in inputs";
    else if (fileChannels == 2 && inputs == 1)
        text += " mixed to mono for the plug-in's one input";
    else if (fileChannels == 2 && inputs > 2)
        text += " fed to inputs 0 and 1, silence on inputs 2 to " + std::to_string(inputs - 1);
    text += "; " + std::to_string(outputChannels) + (outputChannels == 1 ? " output channel" : " output channels");
    return text;
}
