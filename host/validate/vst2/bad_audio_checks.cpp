// Group 9, bad audio input: a stretch of denormals among normal samples, and one of NaN,
// infinities and +-1e30, each followed by clean input. No crash; each output sample is finite
// wherever its input is; and with the plug-in's start settings the output is back, within one
// second of the stretch's end, to what input with silence in the bad samples' place gives. Denormals must never break
// anything; non-finite input that stays in the filter state is a departure hosts guard
// against (they clip or mute such input), a warning below kStrictFrom.
#include "host/validate/validation.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kRate = 44100.0;
constexpr std::size_t kBefore = 22050;   // clean, before the stretch
constexpr std::size_t kStretch = 11025;  // bad values among normal samples
constexpr std::size_t kAfter = 66150;    // clean again: 1.5 s

enum class Spoil { denormals, nonFinite };

const char* spoilName(Spoil kind) { return kind == Spoil::denormals ? "denormals" : "NaN, infinities and 1e30"; }

// Puts the bad values into `block`, and zeros at the same places into `quiet`: what a
// plug-in that takes a bad sample for silence gives is the reference.
void spoil(AudioBlock& block, AudioBlock& quiet, Spoil kind)
{
    const float kDenormals[] = {std::numeric_limits<float>::denorm_min(), 1e-40f, -1e-39f, -std::numeric_limits<float>::denorm_min()};
    const float kNonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    const float* bad = kind == Spoil::denormals ? kDenormals : kNonFinite;
    const std::size_t kinds = kind == Spoil::denormals ? std::size(kDenormals) : std::size(kNonFinite);
    for (int c = 0; c < block.channels(); ++c)
        for (std::size_t i = 0; i < kStretch; ++i) {
            // Every third sample stays normal, so the rule "finite where the input is" bites.
            const std::size_t k = (i + static_cast<std::size_t>(c) * 3) % (kinds + kinds / 2);
            if (k < kinds) {
                block.channel(c)[kBefore + i] = bad[k];
                quiet.channel(c)[kBefore + i] = 0.0f;
            }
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
    AudioBlock clean;
    {
        Instance probe(options.plugin);
        clean = makeSignal(probe.inputs(), kBefore + kStretch + kAfter, kRate, options.seed);
    }
    const std::size_t settled = kBefore + kStretch + static_cast<std::size_t>(kRate);

    Findings finite(options.strictness);
    Findings recovery(options.strictness);
    for (Spoil kind : {Spoil::denormals, Spoil::nonFinite}) {
        AudioBlock bad = clean;
        AudioBlock quiet = clean;
        spoil(bad, quiet, kind);
        const Baseline baseline = makeBaseline(options, quiet, kRate, 512, 1e-5);
        auto judge = [&](Findings& findings, std::string text) {
            if (kind == Spoil::denormals)
                findings.defect(std::move(text));
            else
                findings.departure(kStrictFrom, std::move(text));
        };
        const std::string what = spoilName(kind);
        const AudioBlock output = renderFresh(options, bad, kRate, 512, ProcessMode::replacing);
        if (const std::string problem = finiteWhereInputIs(bad, output); !problem.empty())
            judge(finite, what + ", start settings: " + problem);
        if (options.strictness >= 6) {
            // The same stretch with seeded random settings (more voices, feedback, other mixes).
            std::mt19937 random(options.seed * 131u + 9u);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            Instance other(options.plugin);
            for (VstInt32 i = 0; i < other->numParameters(); ++i)
                other->setParameter(i, unit(random));
            if (const std::string problem = finiteWhereInputIs(bad, render(*other, bad, 512, ProcessMode::replacing));
                !problem.empty())
                judge(finite, what + ", random settings: " + problem);
        }
        if (const std::string difference = firstDifference(baseline.output, output, 1e-5, settled); !difference.empty()) {
            const std::string text = "1 s after a stretch of " + what +
                                     " the output still differs from that of silence in its place: " + difference;
            if (baseline.spread.empty())
                judge(recovery, text);
            else
                recovery.warning(text + ", but two lone instances given the same input already differ (at " +
                                 baseline.spread + ")");
        }
    }
    log.judge("finite", finite,
              "denormals, and NaN, infinities and 1e30, each for 0.25 s: every output sample finite where its input is");
    log.judge("recovery", recovery,
              "with the start settings the output equals that of silence in the stretch's place from 1 s after it");
}
