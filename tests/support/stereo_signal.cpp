/*
 * Makes a repeatable stereo test signal, renders it through the VST 2 effect, and finds the first
 * frame at which two renders part. Each render builds a fresh effect, so no audio history passes
 * from one call to the next. Within a render the order is sample rate, program, settings, then the
 * blocks, and the output has the input's length.
 */
#include "stereo_signal.h"

#include "vst2/grain_shift_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace test {

namespace {

VstIntPtr VST_CALL versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

Stereo testSignal(std::size_t frames)
{
    Stereo s;
    s.left.resize(frames);
    s.right.resize(frames);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        // The fixed seed and unsigned wraparound repeat the same noise; dropping the low 8 bits
        // leaves 24, so n lies in [-0.025, 0.025).
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        s.left[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * i / 44100.0) + n);
        s.right[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 331.0 * i / 44100.0) - n);
    }
    return s;
}

Stereo renderVst2With(const Stereo& input, const Settings& settings, int blockSize, int program)
{
    auto effect = std::make_unique<GrainShiftEffect>(&versionOnlyHost);
    effect->setSampleRate(44100.0f);
    // Selecting a program brings its stored values back, so doing it after the settings would undo
    // them.
    if (program >= 0)
        effect->setProgram(program);
    for (auto [index, value] : settings)
        effect->setParameter(index, value);
    Stereo output = input;
    const auto total = static_cast<std::int64_t>(input.frames());
    for (std::int64_t start = 0; start < total; start += blockSize) {
        // The last block may be short: 1000 frames at 512 run as 512, then 488.
        const int frames = static_cast<int>(std::min<std::int64_t>(blockSize, total - start));
        float* in[2] = {const_cast<float*>(input.left.data()) + start, const_cast<float*>(input.right.data()) + start};
        float* out[2] = {output.left.data() + start, output.right.data() + start};
        effect->processReplacing(in, out, frames);
    }
    return output;
}

std::int64_t firstDifference(const Stereo& a, const Stereo& b)
{
    const std::size_t n = std::min(a.frames(), b.frames());
    // Bytes are compared, so 0.0 and -0.0 differ while identical NaNs match.
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return static_cast<std::int64_t>(i);
    // When one render is a prefix of the other, the shorter length is the answer: 3 frames against
    // 5 give 3.
    return a.frames() == b.frames() ? -1 : static_cast<std::int64_t>(n);
}

}  // namespace test
