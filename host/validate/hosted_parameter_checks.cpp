// The parameter checks every format takes: values and their texts read back, and every
// parameter at the ends of its range.
#include "host/validate/hosted_checks.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Every parameter at the same point of its range (0 = minimum, 1 = maximum, beyond either).
void setAll(HostedPlugin& plugin, double position)
{
    for (int i = 0; i < plugin.numParameters(); ++i) {
        const ParameterRange range = plugin.plainRange(i);
        plugin.setPlain(i, range.minimum + position * (range.maximum - range.minimum));
    }
}

std::string named(HostedPlugin& plugin, int index)
{
    return "parameter " + std::to_string(index) + " (" + plugin.parameterName(index) + ")";
}

std::string valueText(double value) { return floatText(static_cast<float>(value)); }

}  // namespace

void checkHostedReadBack(const ValidationOptions&, CheckLog& log, const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    const int count = plugin->numParameters();
    if (count == 0) {
        log.skip("read-back", "the plug-in has no parameters");
        return;
    }
    const NativeScale scale(*plugin);
    // Positions in each range that no coarse step keeps as they are.
    const double positions[] = {0.0, 1.0, 0.5, 0.1, 0.123456789, 0.999};
    std::vector<std::string> problems;
    int snapped = 0;
    for (int i = 0; i < count; ++i) {
        const double start = plugin->nativeValue(i);
        const ParameterRange range = plugin->plainRange(i);
        const double tolerance = 1e-6 * scale.span(i);
        for (double position : positions) {
            const double plain = range.minimum + position * (range.maximum - range.minimum);
            plugin->setPlain(i, plain);
            const double back = plugin->nativeValue(i);
            const std::string shown = plugin->parameterDisplay(i);
            const std::string what = named(*plugin, i) + " set to " + valueText(plain);
            if (!std::isfinite(back)) {
                problems.push_back(what + " reads back " + valueText(back));
                continue;
            }
            // What was read, set again, is the same setting: the same value and the same text.
            // A host that saves what it reads restores exactly that.
            scale.set(*plugin, i, back);
            const double again = plugin->nativeValue(i);
            const std::string shownAgain = plugin->parameterDisplay(i);
            if (std::fabs(again - back) > tolerance)
                problems.push_back(what + " reads back " + valueText(back) + ", which set again reads back " +
                                   valueText(again));
            else if (shownAgain != shown)
                problems.push_back(what + " shows \"" + shown + "\"; the value read back, " + valueText(back) +
                                   ", set again shows \"" + shownAgain + "\"");
            else if (std::fabs(back - scale.expected(i, plain)) > tolerance)
                ++snapped;  // a step the parameter keeps
        }
        scale.set(*plugin, i, start);
    }
    log.expectNone("read-back", problems,
                   std::to_string(count) + " parameters at 6 points of their ranges read back as set (" +
                       std::to_string(snapped) + " values as a step), the texts shown come back with the values read");
}

void checkHostedExtremes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    // Two renders a parameter: a plug-in of hundreds (a sampler's) gets shorter ones.
    std::unique_ptr<HostedPlugin> plugin = make();
    const std::size_t frames = plugin->numParameters() > 100 ? 1024 : 8192;
    Findings findings(options.strictness);
    int renders = 0;
    // One instance for all settings, each rendered from its defaults; a fresh one after a
    // setting that broke it, so that a fault is told of the setting that made it.
    std::vector<double> defaults;
    for (int i = 0; i < plugin->numParameters(); ++i)
        defaults.push_back(plugin->nativeValue(i));
    const auto run = [&](const std::string& what, const std::function<void(HostedPlugin&)>& setting, bool beyond) {
        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->setPlain(i, defaults[static_cast<std::size_t>(i)]);
        setting(*plugin);
        const AudioBlock output = renderHosted(*plugin, hostedSignal(*plugin, frames, options.seed), frames, 256);
        ++renders;
        if (const std::string bad = firstNonFinite(output); !bad.empty()) {
            plugin = make();
            const std::string text = what + ": output not written or not finite at " + bad;
            if (beyond)
                findings.departure(kStrictFrom, text);
            else
                findings.defect(text);
        }
    };
    for (int i = 0; i < static_cast<int>(defaults.size()); ++i) {
        const ParameterRange range = plugin->plainRange(i);
        const std::string name = plugin->parameterName(i);
        for (const auto& [value, end] : {std::pair{range.minimum, "minimum"}, std::pair{range.maximum, "maximum"}})
            run(name + " at its " + end, [i, value = value](HostedPlugin& p) { p.setPlain(i, value); }, false);
    }
    run("every parameter at its minimum", [](HostedPlugin& p) { setAll(p, 0.0); }, false);
    run("every parameter at its maximum", [](HostedPlugin& p) { setAll(p, 1.0); }, false);
    // Hosts keep values within the range; some automation and old sessions do not.
    if (options.strictness >= kStrictFrom) {
        run("every parameter below its range", [](HostedPlugin& p) { setAll(p, -1.0); }, true);
        run("every parameter above its range", [](HostedPlugin& p) { setAll(p, 2.0); }, true);
    }
    log.judge("extremes", findings,
              std::to_string(renders) + " renders with parameters at the ends of their ranges: output finite");
}
