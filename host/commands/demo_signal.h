// The demo's input, made by our own code: a short stereo arpeggio over a bass line
// (A minor, F, C, G), plucked tones with a few harmonics, peaking at -6 dBFS so that
// transposed and fed-back copies stay clear of clipping.
#pragma once

#include <vector>

struct DemoSignal {
    int sampleRate = 0;
    int channels = 2;
    std::vector<float> frames;  // interleaved left, right
    double seconds() const { return static_cast<double>(frames.size() / 2) / sampleRate; }
};

DemoSignal makeDemoSignal(int sampleRate);
