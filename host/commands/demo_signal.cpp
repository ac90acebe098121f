/*
 * Synthesises the demo's stereo signal: four chords in turn, each a bass note under six arpeggio
 * notes. makeDemoSignal places the notes, and addPluck adds each one to what the two buffers
 * already hold, so notes may overlap. Only when all are in are the buffers scaled to a fixed peak,
 * faded at the end and interleaved as floats.
 */
#include "host/commands/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Chord {
    int bass;      // MIDI note
    int arpeggio[6];
};

constexpr Chord kChords[] = {
    {45, {57, 60, 64, 69, 64, 60}},  // A minor
    {41, {53, 57, 60, 65, 60, 57}},  // F major
    {48, {60, 64, 67, 72, 67, 64}},  // C major
    {43, {55, 59, 62, 67, 62, 59}},  // G major
};
constexpr double kChordSeconds = 1.5;
constexpr double kRingSeconds = 0.5;

// Note 69 is 440 Hz; note 45 lies 24 semitones lower, so 440 / 4 = 110 Hz.
double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A plucked tone: six harmonics, the higher ones dying away faster, and a 5 ms attack so
// that the note starts without a click.
void addPluck(std::vector<double>& left, std::vector<double>& right, int sampleRate, double start, double length,
              int midi, double gain, double pan)
{
    const double frequency = noteFrequency(midi);
    const auto first = static_cast<std::size_t>(start * sampleRate);
    const auto count = static_cast<std::size_t>(length * sampleRate);
    // Equal-power panning: pan 0 is fully left and 1 fully right, and 0.5 gives each side about
    // 0.707 of the gain.
    const double leftGain = gain * std::cos(pan * std::numbers::pi / 2);
    const double rightGain = gain * std::sin(pan * std::numbers::pi / 2);
    // The second test cuts notes off at the buffer's end: the last arpeggio note starts at 5.75 s
    // and would ring until 6.95 s, past the total of 6.5 s.
    for (std::size_t i = 0; i < count && first + i < left.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double value = 0.0;
        // The decay rate climbs from 4 per second for the first harmonic to 11.5 for the sixth.
        for (int h = 1; h <= 6; ++h)
            value += std::sin(2.0 * std::numbers::pi * h * frequency * t) * std::exp(-t * (2.5 + 1.5 * h)) / h;
        value *= std::min(1.0, t / 0.005);
        left[first + i] += value * leftGain;
        right[first + i] += value * rightGain;
    }
}

}  // namespace

DemoSignal makeDemoSignal(int sampleRate)
{
    const double total = std::size(kChords) * kChordSeconds + kRingSeconds;
    const auto frames = static_cast<std::size_t>(total * sampleRate);
    std::vector<double> left(frames), right(frames);
    double chordStart = 0.0;
    for (const Chord& chord : kChords) {
        addPluck(left, right, sampleRate, chordStart, kChordSeconds + kRingSeconds, chord.bass, 0.8, 0.5);
        // 1.5 s / 6 = 0.25 s between notes that last 1.2 s each, so up to five of a chord's
        // arpeggio notes sound together.
        const double step = kChordSeconds / std::size(chord.arpeggio);
        for (std::size_t n = 0; n < std::size(chord.arpeggio); ++n)
            addPluck(left, right, sampleRate, chordStart + n * step, 1.2, chord.arpeggio[n], 0.5,
                     n % 2 == 0 ? 0.3 : 0.7);
        chordStart += kChordSeconds;
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    // A silent buffer has peak 0, and the test avoids dividing by it.
    const double scale = peak > 0.0 ? 0.5 / peak : 0.0;
    // Fade the last 50 ms to silence so the file ends cleanly.
    const auto fade = static_cast<std::size_t>(0.05 * sampleRate);
    DemoSignal signal;
    signal.sampleRate = sampleRate;
    signal.frames.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // At 44100 Hz fade is 2205 frames, so the last frame gets 1/2205. Writing i + fade avoids
        // frames - fade, which would wrap round for a signal shorter than the fade.
        const double envelope = i + fade > frames ? static_cast<double>(frames - i) / fade : 1.0;
        signal.frames[2 * i] = static_cast<float>(left[i] * scale * envelope);
        signal.frames[2 * i + 1] = static_cast<float>(right[i] * scale * envelope);
    }
    return signal;
}
