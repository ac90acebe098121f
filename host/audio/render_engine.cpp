/*
 * Runs a plug-in over an input stream block by block and words the messages about the result. Each
 * pass reads interleaved frames, spreads them over one buffer per plug-in input as the channel map
 * says, lets the plug-in process them, and interleaves its outputs for the writer. Once the input
 * is used up the same loop goes on with silence until the tail is spent. The writer is not
 * finished here, so the caller still has to call finish().
 */
#include "host/audio/render_engine.h"

#include "host/support/host_error.h"
#include "host/support/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Channel buffers of one block and the pointer arrays the plug-in receives; all reserved
// before the first block so the loop itself allocates nothing.
struct BlockBuffers {
    // Interleaved buffers hold frames times channels: 512 stereo frames need 1024 floats. The
    // per-channel buffers hold one float per frame.
    BlockBuffers(const ChannelMap& map, std::size_t frames)
        : fileFrames(frames * static_cast<std::size_t>(map.fileChannels)),
          inputs(map.inputSources.size(), std::vector<float>(frames)),
          outputs(static_cast<std::size_t>(map.outputChannels), std::vector<float>(frames)),
          outputFrames(frames * static_cast<std::size_t>(map.outputChannels))
    {
        // One spare pointer each, so that a plug-in without inputs still gets a valid array.
        inputPointers.resize(inputs.size() + 1, nullptr);
        outputPointers.resize(outputs.size() + 1, nullptr);
        // The pointers stay valid only while the inner vectors keep their storage, so nothing may
        // resize those vectors afterwards, and a copy of this struct would still point into the
        // original.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            inputPointers[i] = inputs[i].data();
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputPointers[i] = outputs[i].data();
    }

    std::vector<float> fileFrames;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float> outputFrames;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
};

void feedInputs(BlockBuffers& buffers, const ChannelMap& map, std::size_t frames, bool silence)
{
    const auto fileChannels = static_cast<std::size_t>(map.fileChannels);
    for (std::size_t input = 0; input < buffers.inputs.size(); ++input) {
        float* destination = buffers.inputs[input].data();
        const auto& sources = map.inputSources[input];
        // During the tail fileFrames still holds samples from the last read, so silence has to win
        // over the source list.
        if (silence || sources.empty()) {
            std::fill_n(destination, frames, 0.0f);
        } else if (sources.size() == 1) {
            const auto channel = static_cast<std::size_t>(sources[0]);
            for (std::size_t i = 0; i < frames; ++i)
                destination[i] = buffers.fileFrames[i * fileChannels + channel];
        } else {
            // Averaging keeps the mix within the range of its sources: left 0.5 and right 0.25 sum
            // to 0.75 and give 0.375.
            const float scale = 1.0f / static_cast<float>(sources.size());
            for (std::size_t i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (int channel : sources)
                    sum += buffers.fileFrames[i * fileChannels + static_cast<std::size_t>(channel)];
                destination[i] = sum * scale;
            }
        }
    }
}

void interleaveOutputs(BlockBuffers& buffers, std::size_t frames)
{
    const std::size_t channels = buffers.outputs.size();
    // With two outputs, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7.
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            buffers.outputFrames[i * channels + c] = buffers.outputs[c][i];
}

}  // namespace

RenderResult renderAudio(HostedPlugin& plugin, AudioReader& input, AudioWriter& output, const ChannelMap& map,
                         const RenderOptions& options, ProgressBar* progress)
{
    RenderResult result;
    // Falls back to adding when the plug-in cannot replace, even if the options did not ask for
    // it. A plug-in that can do neither is refused before startProcessing(), so there is nothing
    // to stop.
    const bool accumulate = options.accumulate || !plugin.canReplace();
    if (accumulate && !plugin.canAccumulate())
        failPlugin(plugin.location() + (plugin.formatName() == "VST 2"
                                            ? ": the effect has no process function"
                                            : ": a " + plugin.formatName() + " plug-in cannot add to its outputs"));

    const auto blockFrames = static_cast<std::size_t>(options.blockSize);
    BlockBuffers buffers(map, blockFrames);
    // Used for the progress total only; a negative frame count in the header counts as zero. The
    // loop itself trusts what read() returns, not the header.
    const std::int64_t expected = std::max<std::int64_t>(input.info().frames, 0) + options.tailFrames;
    std::int64_t tailLeft = options.tailFrames;
    bool inputDone = false;

    const auto start = std::chrono::steady_clock::now();
    plugin.startProcessing();
    for (;;) {
        std::size_t frames = 0;
        if (!inputDone) {
            frames = static_cast<std::size_t>(input.read(buffers.fileFrames.data(), options.blockSize));
            // A short read is not the end: that block is rendered at its own length and reading
            // goes on. Only a read of 0 frames ends the input, after which read() is not called
            // again.
            inputDone = frames == 0;
            result.inputFrames += static_cast<std::int64_t>(frames);
        }
        const bool silence = frames == 0;
        // The pass that finds the end goes straight on to the tail, so no empty block reaches the
        // plug-in. A tail of 1000 frames at block size 512 gives blocks of 512 and 488, then 0,
        // which ends the loop.
        if (silence) {
            frames = static_cast<std::size_t>(std::min<std::int64_t>(tailLeft, options.blockSize));
            tailLeft -= static_cast<std::int64_t>(frames);
            if (frames == 0)
                break;
        }
        feedInputs(buffers, map, frames, silence);
        // An accumulating plug-in adds to what is already there, so without this each block would
        // pile up on the one before.
        for (auto& channel : buffers.outputs)
            std::fill_n(channel.data(), frames, 0.0f);
        plugin.process(buffers.inputPointers.data(), buffers.outputPointers.data(), static_cast<int>(frames),
                       accumulate);
        interleaveOutputs(buffers, frames);
        output.write(buffers.outputFrames.data(), static_cast<std::int64_t>(frames));
        result.frames += static_cast<std::int64_t>(frames);
        // Raising the total to the frames done keeps the progress from passing 100% when the input
        // holds more than its header declared.
        if (progress != nullptr)
            progress->update(result.frames, std::max(expected, result.frames));
    }
    plugin.stopProcessing();
    // The time covers reading, writing and the plug-in's start and stop as well as its processing.
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progress != nullptr)
        progress->clear();
    return result;
}

std::string renderSummary(std::int64_t frames, double sampleRate, double wallSeconds)
{
    const double audioSeconds = static_cast<double>(frames) / sampleRate;
    char text[160];
    // A run too short for the clock to measure gives 0, so the speed is left out rather than
    // divided by it.
    if (wallSeconds > 0.0)
        std::snprintf(text, sizeof text, "rendered %.2f s of audio in %.2f s (%.1fx real time)", audioSeconds,
                      wallSeconds, audioSeconds / wallSeconds);
    else
        std::snprintf(text, sizeof text, "rendered %.2f s of audio", audioSeconds);
    return text;
}

std::string cutShortWarning(const std::string& inputName, const AudioStreamInfo& info, std::int64_t framesRead)
{
    // Without a known rate the division uses 1.0, which avoids dividing by zero; the seconds shown
    // then equal the frame counts.
    const double rate = info.sampleRate > 0 ? static_cast<double>(info.sampleRate) : 1.0;
    char text[160];
    std::snprintf(text, sizeof text, "its header declares %lld frames (%.2f s), the file holds %lld (%.2f s)",
                  static_cast<long long>(info.frames), static_cast<double>(info.frames) / rate,
                  static_cast<long long>(framesRead), static_cast<double>(framesRead) / rate);
    // The name is joined outside the fixed buffer, so a long path is not truncated.
    return inputName + " is cut short: " + text + "; rendered those";
}
