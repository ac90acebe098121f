// How a file's channels feed a plug-in's inputs, whatever the plug-in's channel counts:
// - a mono file feeds every input;
// - a stereo file feeds inputs 0 and 1 (left, right); further inputs get silence; a plug-in
//   with one input gets the mono mix (left + right) / 2;
// - a plug-in without inputs (a generator) gets none;
// - every output of the plug-in becomes one channel of the output file, in order.
// Files with other channel counts than 1 or 2 are refused (file problem).
#pragma once

#include <string>
#include <vector>

struct ChannelMap {
    int fileChannels = 0;
    int outputChannels = 0;
    // For each plug-in input, the file channels averaged into it (empty: silence).
    std::vector<std::vector<int>> inputSources;
};

// Throws a file problem naming fileName for an unsupported file channel count and a plug-in
// problem naming pluginName for a plug-in without outputs or with more channels than any
// host should give it.
ChannelMap mapChannels(int fileChannels, int pluginInputs, int pluginOutputs, const std::string& fileName,
                       const std::string& pluginName);
