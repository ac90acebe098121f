// The block loop shared by render and demo: the file's frames through the plug-in in blocks,
// then the tail of silence, with mains on around it as a real host does.
#pragma once

#include "host/audio_file.h"
#include "host/channel_map.h"
#include "host/plugin.h"

#include <cstdint>

class ProgressBar;

struct RenderOptions {
    VstInt32 blockSize = 512;
    std::int64_t tailFrames = 0;
    bool accumulate = false;  // process() on zeroed outputs instead of processReplacing()
};

struct RenderResult {
    std::int64_t frames = 0;
    double wallSeconds = 0.0;
};

// The plug-in must be open, with its sample rate, block size and settings already given.
// Turns mains on, renders, turns mains off. UI thread (it is also the audio thread here).
RenderResult renderAudio(Plugin& plugin, AudioReader& input, AudioWriter& output, const ChannelMap& map,
                         const RenderOptions& options, ProgressBar* progress);

// "rendered 60.00 s of audio in 0.52 s (115.4x real time)"
std::string renderSummary(std::int64_t frames, double sampleRate, double wallSeconds);
