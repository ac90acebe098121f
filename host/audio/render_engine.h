// The block loop shared by render and demo: the file's frames through the plug-in in blocks,
// then the tail of silence, with mains on around it as a real host does.
#pragma once

#include "host/audio/audio_file.h"
#include "host/audio/channel_map.h"
#include "host/formats/hosted_plugin.h"

#include <cstdint>

class ProgressBar;

struct RenderOptions {
    int blockSize = 512;
    std::int64_t tailFrames = 0;
    bool accumulate = false;  // add to zeroed outputs (VST 2's process()) instead of replacing
};

struct RenderResult {
    std::int64_t frames = 0;       // written, tail included
    std::int64_t inputFrames = 0;  // read from the input
    double wallSeconds = 0.0;
};

// The plug-in must be prepared, with its sample rate, block size and settings already given.
// Starts processing, renders, stops. UI thread (it is also the audio thread here).
RenderResult renderAudio(HostedPlugin& plugin, AudioReader& input, AudioWriter& output, const ChannelMap& map,
                         const RenderOptions& options, ProgressBar* progress);

// "in.wav is cut short: its header declares 88200 frames (2.00 s), the file holds 44100
// (1.00 s); rendered those", for an input that ended before its header said it would.
std::string cutShortWarning(const std::string& inputName, const AudioStreamInfo& info, std::int64_t framesRead);

// "rendered 60.00 s of audio in 0.52 s (115.4x real time)"
std::string renderSummary(std::int64_t frames, double sampleRate, double wallSeconds);
