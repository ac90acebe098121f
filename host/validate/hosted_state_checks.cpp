// The program and state checks every format with programs or a state call takes: each program
// selected and named; a saved state into a fresh instance, loaded twice, and bad states refused.
#include "host/validate/hosted_checks.h"

#include "host/support/host_error.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Loads the state; false when the plug-in refused it (a plug-in problem the back end throws).
bool loads(HostedPlugin& plugin, const Bytes& bytes)
{
    try {
        plugin.loadState(bytes);
        return true;
    } catch (const HostError&) {
        return false;
    }
}

std::string named(HostedPlugin& plugin, int index)
{
    return "parameter " + std::to_string(index) + " (" + plugin.parameterName(index) + ")";
}

// Where the two instances' values differ, in words; empty when they agree.
std::vector<std::string> valueDifferences(HostedPlugin& expected, HostedPlugin& actual, const NativeScale& scale)
{
    std::vector<std::string> problems;
    for (int i = 0; i < expected.numParameters(); ++i)
        if (std::fabs(expected.nativeValue(i) - actual.nativeValue(i)) > 1e-6 * scale.span(i))
            problems.push_back(named(actual, i) + " came back as " + floatText(static_cast<float>(actual.nativeValue(i))) +
                               " instead of " + floatText(static_cast<float>(expected.nativeValue(i))));
    return problems;
}

// The state less its last byte; a text's trailing white space goes first, as it is no part
// of what the text says.
Bytes lessLastByte(Bytes bytes)
{
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == ' ' || bytes.back() == '\t'))
        bytes.pop_back();
    if (!bytes.empty())
        bytes.pop_back();
    return bytes;
}

// A fresh instance prepared, as a host has it before it loads a session's state.
std::unique_ptr<HostedPlugin> prepared(const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    plugin->prepare(kHostedRate, 512);
    return plugin;
}

}  // namespace

void checkHostedPrograms(const ValidationOptions& options, CheckLog& log, const HostedFactory& make)
{
    std::unique_ptr<HostedPlugin> plugin = make();
    const int programs = plugin->numPrograms();
    if (programs == 0) {
        for (const char* check : {"select", "names"})
            log.skip(check, "the plug-in has no programs");
        return;
    }
    std::vector<std::string> names(static_cast<std::size_t>(programs));
    for (int p = 0; p < programs; ++p)
        names[static_cast<std::size_t>(p)] = plugin->programListName(p);
    std::vector<std::string> selecting, naming;
    const std::size_t frames = 4096;
    for (int p = 0; p < programs; ++p) {
        plugin->selectProgram(p);
        if (plugin->currentProgram() != p)
            selecting.push_back("program " + std::to_string(p) + " selected, program " +
                                std::to_string(plugin->currentProgram()) + " is current");
        const AudioBlock output = renderHosted(*plugin, hostedSignal(*plugin, frames, options.seed), frames, 512);
        if (const std::string bad = firstNonFinite(output); !bad.empty())
            selecting.push_back("program " + std::to_string(p) + " (\"" + names[static_cast<std::size_t>(p)] +
                                "\"): output not written or not finite at " + bad);
        const std::string& name = names[static_cast<std::size_t>(p)];
        if (name.empty())
            naming.push_back("program " + std::to_string(p) + " has no name");
        for (int q = 0; q < programs; ++q)
            if (plugin->programListName(q) != names[static_cast<std::size_t>(q)])
                naming.push_back("selecting program " + std::to_string(p) + " renamed program " + std::to_string(q) +
                                 " from \"" + names[static_cast<std::size_t>(q)] + "\" to \"" + plugin->programListName(q) +
                                 "\"");
    }
    log.expectNone("select", selecting,
                   std::to_string(programs) + " programs each selected, current and playing finite output");
    log.expectNone("names", naming, std::to_string(programs) + " programs named, the names kept while selecting");
}

void checkHostedState(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                      StateRefusal refusal)
{
    std::unique_ptr<HostedPlugin> source = make();
    const NativeScale scale(*source);
    // Every parameter away from its start, and a render, so that the state is not the fresh one.
    for (int i = 0; i < source->numParameters(); ++i)
        source->setNormalised(i, std::fmod(0.31 + 0.17 * i, 1.0));
    const std::size_t frames = 4096;
    const AudioBlock input = hostedSignal(*source, frames, options.seed);
    renderHosted(*source, input, frames, 512);
    const Bytes state = source->saveState();

    std::unique_ptr<HostedPlugin> fresh = prepared(make);
    Findings findings(options.strictness);
    if (!loads(*fresh, state))
        findings.defect("a fresh instance refused the saved state");
    const bool sameBytes = fresh->saveState() == state;
    if (!sameBytes)
        findings.defect("the fresh instance saves other bytes");
    // The state may keep values more coarsely than the instance plays them (a stepped value
    // as its step): the source, given its own state back, and the fresh instance must then
    // hold the same values and sound the same.
    if (!loads(*source, state))
        findings.defect("the instance refused its own state");
    const std::vector<std::string> values = valueDifferences(*source, *fresh, scale);
    for (const std::string& p : values)
        findings.defect(p);
    if (const std::string d =
            firstDifference(renderHosted(*source, input, frames, 512), renderHosted(*fresh, input, frames, 512), 0.0);
        !d.empty()) {
        // With the same values and bytes, what differs is what the source played before: a
        // plug-in that keeps its history through a new activation, which hosts live with.
        if (sameBytes && values.empty())
            findings.departure(kStrictFrom, "the fresh instance sounds different at " + d +
                                                " though it holds the same values and state (the source's history stays)");
        else
            findings.defect("the fresh instance sounds different at " + d);
    }
    log.judge("round-trip", findings,
              std::to_string(state.size()) + " bytes give a fresh instance the same values, bytes and sound");

    std::vector<std::string> problems;
    problems.clear();
    std::unique_ptr<HostedPlugin> twice = prepared(make);
    if (!loads(*twice, state) || !loads(*twice, state))
        problems.push_back("the state loaded a second time was refused");
    if (twice->saveState() != state)
        problems.push_back("loading the same state twice leaves an instance that saves other bytes");
    for (std::string& p : valueDifferences(*source, *twice, scale))
        problems.push_back("after loading twice, " + p);
    log.expectNone("twice", problems, "loading a state twice gives the same instance");

    problems.clear();
    const Bytes before = fresh->saveState();
    std::mt19937 random(options.seed);
    Bytes noise(64 * 1024);
    for (std::uint8_t& b : noise)
        b = static_cast<std::uint8_t>(random());
    const struct {
        const char* kind;
        Bytes bytes;
    } bad[] = {
        {"an empty state", {}},
        {"half a state", Bytes(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(state.size() / 2))},
        {"a state less its last byte", lessLastByte(state)},
        {"a state of 0xA5 bytes", Bytes(state.size(), 0xA5)},
        {"64 KiB of noise", noise},
    };
    for (const auto& b : bad) {
        if (loads(*fresh, b.bytes))
            problems.push_back(std::string(b.kind) + " was accepted");
        if (fresh->saveState() != before)
            problems.push_back(std::string(b.kind) + " changed the instance");
    }
    Findings taken(options.strictness);
    if (refusal == StateRefusal::Unseen && !problems.empty())
        problems.front() = "the host learns of no refusal, yet " + problems.front();
    for (std::string& p : problems)
        if (refusal == StateRefusal::Told)
            taken.defect(std::move(p));
        else
            taken.departure(kStrictFrom, std::move(p));
    log.judge("bad-states", taken, "empty, cut, filled and noise states are refused and change nothing");
}
