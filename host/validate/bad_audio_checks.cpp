// Group 9, bad audio input: a stretch of NaN, infinities, denormals and +-1e30 among normal
// samples, then clean input. No crash; each output sample is finite wherever its input is;
// and with the plug-in's start settings the output is back to what clean input gives within
// one second of the stretch's end.
#include "host/validate/validation.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kRate = 44100.0;
constexpr std::size_t kBefore = 22050;   // clean, before the stretch
constexpr std::size_t kStretch = 11025;  // bad values among normal samples
constexpr std::size_t kAfter = 66150;    // clean again: 1.5 s

void spoil(AudioBlock& block)
{
    const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          1e-40f, 1e30f, -1e30f};
    constexpr std::size_t kKinds = sizeof kBad / sizeof kBad[0];
    for (int c = 0; c < block.channels(); ++c)
        for (std::size_t i = 0; i < kStretch; ++i) {
            // Every third sample stays normal, so the rule "finite where the input is" bites.
            const std::size_t k = (i + static_cast<std::size_t>(c) * 3) % (kKinds + kKinds / 2);
            if (k < kKinds)
                block.channel(c)[kBefore + i] = kBad[k];
        }
}

bool inputFinite(const AudioBlock& input, int channel, std::size_t frame, bool perChannel)
{
    if (perChannel)
        return std::isfinite(input.channel(channel)[frame]);
    for (int c = 0; c < input.channels(); ++c)
        if (!std::isfinite(input.channel(c)[frame]))
            return false;
    return true;
}

std::string finiteWhereInputIs(const AudioBlock& input, const AudioBlock& output)
{
    const bool perChannel = input.channels() == output.channels();
    for (int c = 0; c < output.channels(); ++c)
        for (std::size_t i = 0; i < output.frames(); ++i)
            if (!std::isfinite(output.channel(c)[i]) && inputFinite(input, c, i, perChannel))
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " is " +
                       floatText(output.channel(c)[i]) + " where its input is finite";
    return {};
}

}  // namespace

void checkBadAudio(const ValidationOptions& options, CheckLog& log)
{
    Instance reference(options.plugin);
    Instance spoiled(options.plugin);
    const AudioBlock clean = makeSignal(reference.inputs(), kBefore + kStretch + kAfter, kRate, options.seed);
    AudioBlock bad = clean;
    spoil(bad);
    const AudioBlock expected = render(*reference, clean, 512, ProcessMode::replacing);
    const AudioBlock output = render(*spoiled, bad, 512, ProcessMode::replacing);

    std::vector<std::string> finite;
    if (const std::string problem = finiteWhereInputIs(bad, output); !problem.empty())
        finite.push_back("start settings: " + problem);
    if (options.strictness >= 6) {
        // The same stretch with seeded random settings (more voices, feedback, other mixes).
        Instance other(options.plugin);
        std::mt19937 random(options.seed * 131u + 9u);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (VstInt32 i = 0; i < other->numParameters(); ++i)
            other->setParameter(i, unit(random));
        if (const std::string problem = finiteWhereInputIs(bad, render(*other, bad, 512, ProcessMode::replacing));
            !problem.empty())
            finite.push_back("random settings: " + problem);
    }
    log.expectNone("finite", finite,
                   "NaN, infinities, denormals and 1e30 for 0.25 s: every output sample finite where its input is");

    const std::size_t settled = kBefore + kStretch + static_cast<std::size_t>(kRate);
    const std::string difference = firstDifference(expected, output, 1e-5, settled);
    if (difference.empty())
        log.pass("recovery", "with the start settings the output equals that of clean input from 1 s after the stretch");
    else
        log.fail("recovery", "1 s after the stretch the output still differs from that of clean input: " + difference);
}
