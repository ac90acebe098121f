// Group 4, parameters: each index with in-range values (and, strict, edge values). Values
// from 0 to 1 come back from getParameter as set, or as a step the parameter snaps to; the
// texts stay within their limits whatever was set; processing in blocks of 512 with each
// value writes nothing past the host's buffers and does not crash, and once the start values
// are back it is finite.
#include "host/validate/hosted_checks.h"
#include "host/validate/text_guard.h"
#include "host/validate/validation.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// In-range values that no coarse quantisation keeps as they are, and, from kStrictFrom, the
// edge values no host sends.
std::vector<float> valuesFor(const ValidationOptions& options)
{
    std::vector<float> values = {0.0f, 1.0f, 0.5f, 0.1f, 0.123456789f, 0.999f};
    if (options.strictness >= kStrictFrom)
        values.insert(values.end(), {-0.1f, 1.1f, std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30f, -1e30f});
    return values;
}

std::string display(Vst2Plugin& plugin, VstInt32 index)
{
    GuardedText text;
    plugin.dispatch(effGetParamDisplay, index, 0, text.data());
    return text.text();
}

// A value read back that differs from the one sent is a step the parameter snapped to when
// it describes the same setting: sent again it reads back the same and shows the same text.
// Else a host that saves what it reads restores something else.
std::string readBackProblem(Vst2Plugin& plugin, VstInt32 index, float sent, double tolerance)
{
    const float back = plugin.parameter(index);
    if (std::fabs(static_cast<double>(back) - sent) <= tolerance)
        return {};
    const std::string shown = display(plugin, index);
    plugin.setParameter(index, back);
    const float again = plugin.parameter(index);
    const std::string shownAgain = display(plugin, index);
    plugin.setParameter(index, sent);
    if (again == back && shownAgain == shown && tolerance > 0.0)
        return {};
    return parameterText(plugin, index) + " set to " + floatText(sent) + " reads back " + floatText(back) +
           (shownAgain == shown ? "" : ", which shows \"" + shownAgain + "\" instead of \"" + shown + "\"");
}

}  // namespace

void checkParameters(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    Vst2Plugin& plugin = *instance;
    const VstInt32 count = plugin.numParameters();
    if (count == 0) {
        log.skip("values", "the plug-in has no parameters");
        return;
    }
    // Exact read-back at the higher levels; below, a plug-in may keep values in lower precision
    // and snap stepped parameters to their steps.
    const double tolerance = options.strictness >= kStrictFrom ? 0.0 : 1e-6;
    const bool processEach = options.strictness >= 4;
    const std::vector<float> values = valuesFor(options);
    const AudioBlock block = makeSignal(instance.inputs(), 1024, 44100.0, options.seed);

    std::vector<std::string> readBack;
    Findings texts(options.strictness);
    Findings processing(options.strictness);
    std::vector<float> start(static_cast<std::size_t>(count));
    for (VstInt32 i = 0; i < count; ++i)
        start[static_cast<std::size_t>(i)] = plugin.parameter(i);

    for (VstInt32 i = 0; i < count; ++i) {
        for (float value : values) {
            plugin.setParameter(i, value);
            if (value >= 0.0f && value <= 1.0f)
                if (std::string problem = readBackProblem(plugin, i, value, tolerance); !problem.empty())
                    readBack.push_back(std::move(problem));
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                GuardedText text;
                plugin.dispatch(opcode, i, 0, text.data());
                judgeText(texts, text, opcode, textLimit(opcode),
                          parameterText(plugin, i) + " at " + floatText(value) + ", opcode " + std::to_string(opcode));
            }
            if (processEach) {
                const AudioBlock output = render(plugin, block, 512, ProcessMode::replacing);  // any output
                if (!output.overrun.empty())
                    processing.defect(parameterText(plugin, i) + " at " + floatText(value) + ": " + output.overrun);
            }
        }
        plugin.setParameter(i, start[static_cast<std::size_t>(i)]);
    }
    // Values back to those the plug-in started with: what it gives must be sound again,
    // whatever the edge values left in its state. One second lets grains and tails pass.
    const AudioBlock input = makeSignal(instance.inputs(), 44100, 44100.0, options.seed + 1);
    const AudioBlock output = render(plugin, input, 512, ProcessMode::replacing);
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        processing.defect("after every parameter was set back to its start value, " + bad);

    const std::string swept = std::to_string(count) + " parameters with " + std::to_string(values.size()) +
                              " values each";
    log.expectNone("read-back", readBack,
                   swept + ": getParameter gives back " + (tolerance == 0.0 ? "exactly what was set" : "what was set, or the step it snaps to"));
    log.judge("texts", texts, "name, label and display within 16, 9 and 9 bytes for every value");
    log.judge("processing", processing,
              std::string(processEach ? "processing in blocks of 512 at each value stayed within the buffers; " : "") +
                  "finite output once the start values are back");
    checkHostedExtremes(options, log, hostedFactory(options));
}
