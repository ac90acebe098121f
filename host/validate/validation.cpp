#include "host/validate/validation.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <thread>

void CheckLog::add(std::string_view check, CheckStatus status, std::string detail)
{
    collected.push_back({groupName + "/" + std::string(check), status, std::move(detail)});
}

void CheckLog::expectNone(std::string_view check, const std::vector<std::string>& problems, std::string passDetail)
{
    if (problems.empty()) {
        pass(check, std::move(passDetail));
        return;
    }
    std::string detail = problems.front();
    for (std::size_t i = 1; i < problems.size() && i < 3; ++i)
        detail += "; " + problems[i];
    if (problems.size() > 3)
        detail += "; and " + std::to_string(problems.size() - 3) + " more";
    fail(check, detail);
}

void CheckLog::fatal(std::string detail)
{
    fatalSeen = true;
    fail("load", std::move(detail));
}

std::span<const CheckGroup> checkGroups()
{
    static constexpr CheckGroup kGroups[] = {
        {1, "entry", checkEntry},           {2, "lifecycle", checkLifecycle}, {3, "dispatcher", checkDispatcher},
        {4, "parameters", checkParameters}, {5, "processing", checkProcessing}, {6, "realtime", checkRealtime},
        {7, "programs", checkPrograms},     {8, "editor", checkEditor},       {9, "bad-audio", checkBadAudio},
    };
    return kGroups;
}

Instance::Instance(const std::filesystem::path& path, double sampleRate, VstInt32 blockSize, bool resume)
    : plugin(path, host)
{
    plugin.open();
    plugin.setSampleRate(sampleRate);
    plugin.setBlockSize(blockSize);
    if (resume)
        plugin.setMainsOn(true);
}

AudioBlock::AudioBlock(int channels, std::size_t frames, float fill)
    : data(static_cast<std::size_t>(channels > 0 ? channels : 0), std::vector<float>(frames, fill))
{
}

AudioBlock::AudioBlock(const AudioBlock& other) : data(other.data) {}

AudioBlock& AudioBlock::operator=(const AudioBlock& other)
{
    data = other.data;
    table.clear();
    return *this;
}

float** AudioBlock::pointers(std::size_t offset)
{
    table.clear();
    for (auto& samples : data)
        table.push_back(samples.data() + offset);
    if (table.empty())
        table.push_back(&spare);
    return table.data();
}

AudioBlock makeSignal(int channels, std::size_t frames, double sampleRate, std::uint32_t seed)
{
    AudioBlock block(channels, frames);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int c = 0; c < channels; ++c) {
        const double base = 110.0 * (1.0 + c * 0.25) * (1.0 + (random() % 100) / 400.0);
        auto& samples = block.channel(c);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double tone = 0.4 * std::sin(2.0 * std::numbers::pi * base * t) + 0.2 * std::sin(2.0 * std::numbers::pi * base * 2.01 * t) +
                                0.1 * std::sin(2.0 * std::numbers::pi * base * 4.97 * t);
            samples[i] = static_cast<float>(tone) + noise(random);
        }
    }
    return block;
}

AudioBlock render(Plugin& plugin, const AudioBlock& input, std::size_t block, ProcessMode mode, float accumulateBase)
{
    const int outputs = plugin.effect().numOutputs;
    const std::size_t frames = input.frames();
    AudioBlock out(outputs, frames, mode == ProcessMode::accumulating ? accumulateBase : 0.0f);
    AudioBlock in = input;
    if (block == 0)
        block = 1;
    for (std::size_t start = 0; start < frames; start += block) {
        const auto count = static_cast<VstInt32>(std::min(block, frames - start));
        switch (mode) {
        case ProcessMode::replacing: plugin.processReplacing(in.pointers(start), out.pointers(start), count); break;
        case ProcessMode::replacingInPlace: {
            float** both = in.pointers(start);
            plugin.processReplacing(both, both, count);
            break;
        }
        case ProcessMode::accumulating: plugin.processAccumulating(in.pointers(start), out.pointers(start), count); break;
        }
    }
    return mode == ProcessMode::replacingInPlace ? in : out;
}

std::string floatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string firstDifference(const AudioBlock& expected, const AudioBlock& actual, double tolerance, std::size_t fromFrame)
{
    if (expected.channels() != actual.channels() || expected.frames() != actual.frames())
        return "the outputs differ in shape";
    for (int c = 0; c < expected.channels(); ++c) {
        const auto& a = expected.channel(c);
        const auto& b = actual.channel(c);
        for (std::size_t i = fromFrame; i < a.size(); ++i) {
            const bool bothNaN = std::isnan(a[i]) && std::isnan(b[i]);
            const bool same = tolerance == 0.0 ? (a[i] == b[i] || bothNaN)
                                               : (bothNaN || std::fabs(static_cast<double>(a[i]) - b[i]) <= tolerance);
            if (!same)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " + floatText(b[i]) +
                       " instead of " + floatText(a[i]);
        }
    }
    return {};
}

std::string firstNonFinite(const AudioBlock& block, std::size_t fromFrame)
{
    for (int c = 0; c < block.channels(); ++c) {
        const auto& samples = block.channel(c);
        for (std::size_t i = fromFrame; i < samples.size(); ++i)
            if (!std::isfinite(samples[i]))
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " is " + floatText(samples[i]);
    }
    return {};
}

std::string parameterText(Plugin& plugin, VstInt32 index)
{
    const std::string name = plugin.parameterName(index);
    return "parameter " + std::to_string(index) + (name.empty() ? std::string() : " (" + name + ")");
}

void runTogether(int threads, const std::function<void(int thread)>& work)
{
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back(work, t);
    for (auto& thread : running)
        thread.join();
}
