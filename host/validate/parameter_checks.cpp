// Group 4, parameters: each index with in-range and edge values. Values from 0 to 1 come back
// from getParameter as set; the texts stay within their limits whatever was set; processing
// with edge values does not crash, and once the values are back in range it is finite.
#include "host/validate/text_guard.h"
#include "host/validate/validation.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The edge values, and in-range ones that no coarse quantisation keeps as they are.
const std::vector<float>& edgeValues()
{
    static const std::vector<float> kValues = {0.0f,  1.0f, 0.5f, 0.1f,  0.123456789f, 0.999f, -0.1f,
                                               1.1f,  std::numeric_limits<float>::quiet_NaN(),
                                               kInf,  -kInf, 1e30f, -1e30f};
    return kValues;
}

std::string readGuarded(Plugin& plugin, VstInt32 opcode, VstInt32 index, std::string& problem)
{
    GuardedText text;
    plugin.dispatch(opcode, index, 0, text.data());
    problem = text.problem(textLimit(opcode));
    return text.text();
}

}  // namespace

void checkParameters(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    Plugin& plugin = *instance;
    const VstInt32 count = plugin.numParameters();
    if (count == 0) {
        log.skip("values", "the plug-in has no parameters");
        return;
    }
    // Exact read-back at the higher levels; below, a plug-in may keep values in lower precision.
    const double tolerance = options.strictness >= 8 ? 0.0 : 1e-6;
    const bool processEach = options.strictness >= 4;
    const AudioBlock block = makeSignal(instance.inputs(), 256, 44100.0, options.seed);

    std::vector<std::string> readBack, texts;
    std::vector<float> start(static_cast<std::size_t>(count));
    for (VstInt32 i = 0; i < count; ++i)
        start[static_cast<std::size_t>(i)] = plugin.parameter(i);

    for (VstInt32 i = 0; i < count; ++i) {
        for (float value : edgeValues()) {
            plugin.setParameter(i, value);
            const float back = plugin.parameter(i);
            if (value >= 0.0f && value <= 1.0f && !(std::fabs(static_cast<double>(back) - value) <= tolerance))
                readBack.push_back(parameterText(plugin, i) + " set to " + floatText(value) + " reads back " +
                                   floatText(back));
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                std::string problem;
                readGuarded(plugin, opcode, i, problem);
                if (!problem.empty())
                    texts.push_back(parameterText(plugin, i) + " at " + floatText(value) + ", opcode " +
                                    std::to_string(opcode) + ": " + problem);
            }
            if (processEach)
                (void)render(plugin, block, 256, ProcessMode::replacing);  // must not crash; any output
        }
        plugin.setParameter(i, start[static_cast<std::size_t>(i)]);
    }
    // Values back to those the plug-in started with: what it gives must be sound again,
    // whatever the edge values left in its state. One second lets grains and tails pass.
    const AudioBlock input = makeSignal(instance.inputs(), 44100, 44100.0, options.seed + 1);
    const AudioBlock output = render(plugin, input, 512, ProcessMode::replacing);
    std::vector<std::string> finite;
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        finite.push_back("after every parameter was set back to its start value, " + bad);

    const std::string swept = std::to_string(count) + " parameters with " + std::to_string(edgeValues().size()) +
                              " values each";
    log.expectNone("read-back", readBack,
                   swept + ": getParameter gives back " + (tolerance == 0.0 ? "exactly " : "") +
                       "what was set from 0 to 1");
    log.expectNone("texts", texts, "name, label and display within 16, 9 and 9 bytes for every value");
    log.expectNone("recovery", finite,
                   std::string(processEach ? "processing at each value did not crash; " : "") +
                       "finite output once the start values are back");
}
