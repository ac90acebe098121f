// What the format tests compare sound with: a stereo test signal, the VST 2 effect rendering
// it with given settings (the reference every format must equal bit for bit), and the first
// frame at which two renders differ.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace test {

struct Stereo {
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
    bool operator==(const Stereo&) const = default;
};

// Two different tones and a little noise, loud enough that every setting changes the output.
Stereo testSignal(std::size_t frames);

// Settings (index, normalised float) given before the first block, after the program when
// one is given, as a host would; rendered at 44.1 kHz in blocks of blockSize.
using Settings = std::vector<std::pair<int, float>>;
Stereo renderVst2With(const Stereo& input, const Settings& settings, int blockSize = 512, int program = -1);

// The first frame at which the two differ, or -1.
std::int64_t firstDifference(const Stereo& a, const Stereo& b);

}  // namespace test
