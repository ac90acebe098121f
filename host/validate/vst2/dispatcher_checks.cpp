// Group 3, dispatcher: every opcode from 0 to 80 in four states of the effect (before open,
// open, suspended, resumed), with the arguments hosts send or, strict, edge and garbage ones;
// each text checked against its limit with guard bytes; afterwards the effect must still
// process.
#include "host/validate/text_guard.h"
#include "host/validate/validation.h"

#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace {

enum class State { beforeOpen, open, suspended, resumed };

const char* stateName(State state)
{
    switch (state) {
    case State::beforeOpen: return "before open";
    case State::open: return "open";
    case State::suspended: return "suspended";
    default: return "resumed";
    }
}

// Requests whose ptr the effect reads or fills: a host never passes null for these, so the
// sweep does so only at strictness 8 and above. Everything else gets null as well.
bool pointerExpected(VstInt32 opcode)
{
    static const std::set<VstInt32> kUsed = {
        effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
        effEditGetRect, effEditDraw, effGetChunk, effSetChunk, effProcessEvents, effGetProgramNameIndexed,
        effGetInputProperties, effGetOutputProperties, effOfflineNotify, effOfflinePrepare, effOfflineRun,
        effProcessVarIo, effSetSpeakerArrangement, effGetEffectName, effGetErrorText, effGetVendorString,
        effGetProductString, effVendorSpecific, effCanDo, effGetParameterProperties, effGetMidiProgramName,
        effGetCurrentMidiProgram, effGetMidiProgramCategory, effGetMidiKeyName, effGetSpeakerArrangement,
        effShellGetNextPlugin};
    return kUsed.count(opcode) != 0;
}

bool takesInputText(VstInt32 opcode)
{
    return opcode == effSetProgramName || opcode == effString2Parameter || opcode == effCanDo;
}

// Brings the effect (back) into the state: requests in the sweep may change the rate, the
// block size or mains, and each request should meet the state it is listed under.
void enter(Vst2Plugin& plugin, State state)
{
    if (state == State::beforeOpen)
        return;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(effSetBlockSize, 0, 512);
    plugin.dispatch(effMainsChanged, 0, state == State::resumed ? 1 : 0);
}

struct Sweep {
    explicit Sweep(int strictness) : findings(strictness) {}
    Findings findings;
    std::set<std::string> longNames;  // parameter names past the nominal 8 characters
    long calls = 0;
};

bool readsParameterIndex(VstInt32 opcode)
{
    return opcode == effGetParamLabel || opcode == effGetParamDisplay || opcode == effGetParamName ||
           opcode == effCanBeAutomated || opcode == effString2Parameter || opcode == effGetParameterProperties;
}

// The arguments of one sweep. Below kStrictFrom only what hosts send: indices that exist, a
// finite positive sample rate, block sizes from 1 to 65,536; from it edge and garbage values.
struct Arguments {
    std::vector<VstInt32> indices;
    std::vector<VstIntPtr> values;
    std::vector<float> opts;
};

Arguments edgeArguments()
{
    using Int = std::numeric_limits<VstInt32>;
    using Ptr = std::numeric_limits<VstIntPtr>;
    using Float = std::numeric_limits<float>;
    return {{-1, 0, 1, 7, 8, Int::max(), Int::min()},
            {0, -1, Int::max(), Ptr::max(), Ptr::min()},
            {0.0f, Float::quiet_NaN(), -1.0f, Float::infinity(), 1e30f}};
}

std::vector<VstInt32> existing(VstInt32 count)
{
    std::vector<VstInt32> indices = {0};
    if (count > 1)
        indices.push_back(count - 1);
    return indices;
}

Arguments hostArguments(Vst2Plugin& plugin, VstInt32 opcode)
{
    const VstInt32 parameters = plugin.effect().numParams;
    const VstInt32 programs = plugin.effect().numPrograms;
    Arguments a{{0}, {0}, {0.0f}};
    if (readsParameterIndex(opcode) && parameters > 0)
        a.indices = existing(parameters);
    if (opcode == effGetProgramNameIndexed && programs > 0)
        a.indices = existing(programs);
    switch (opcode) {
    case effSetProgram:
        a.values.clear();
        for (VstInt32 p : existing(std::max<VstInt32>(programs, 1)))
            a.values.push_back(p);
        break;
    case effMainsChanged: a.values = {0, 1}; break;
    case effSetBlockSize: a.values = {1, 512, 65536}; break;
    case effSetSampleRate: a.opts = {22050.0f, 44100.0f, 192000.0f}; break;
    case effSetBlockSizeAndSampleRate:
        a.values = {1, 512, 65536};
        a.opts = {44100.0f};
        break;
    default: break;
    }
    return a;
}

// What hosts ask before effOpen: what a scanner lists.
bool isQuery(VstInt32 opcode)
{
    static const std::set<VstInt32> kQueries = {
        effGetProgram, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName, effEditGetRect,
        effCanBeAutomated, effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
        effGetPlugCategory, effGetEffectName, effGetVendorString, effGetProductString, effGetVendorVersion, effCanDo,
        effGetTailSize, effGetParameterProperties, effGetVstVersion};
    return kQueries.count(opcode) != 0;
}

// What a host never sends below kStrictFrom: processing requests and chunks of its own
// invention, and before open anything but the queries a scanner makes.
bool hostSends(int s, State state, VstInt32 opcode, Vst2Plugin& plugin)
{
    if (s >= kStrictFrom)
        return true;
    if (state == State::beforeOpen)
        return isQuery(opcode);
    // Soft bypass goes only to a plug-in that offers it, and while it runs.
    if (opcode == effSetBypass) {
        char bypass[] = "bypass";
        return state == State::resumed && plugin.dispatch(effCanDo, 0, 0, bypass) > 0;
    }
    if (opcode == effSetChunk || opcode == effProcessEvents || opcode == effProcessVarIo ||
        opcode == effOfflinePrepare || opcode == effOfflineRun || opcode == effOfflineNotify ||
        opcode == effSetSpeakerArrangement || opcode == effVendorSpecific)
        return false;
    return true;
}

void sweepState(const ValidationOptions& options, State state, Sweep& sweep, CheckLog& log)
{
    const int s = options.strictness;
    const std::string longText(GuardedText::kSize - 1, 'x');

    Vst2HostContext host;
    Vst2Plugin plugin(options.plugin, host);
    if (state != State::beforeOpen) {
        plugin.open();
        if (state == State::suspended)
            plugin.dispatch(effMainsChanged, 0, 1);
        enter(plugin, state);
    }
    const AudioBlock probeBlock = makeSignal(plugin.effect().numInputs, 64, 44100.0, options.seed);
    for (VstInt32 opcode = 0; opcode <= 80; ++opcode) {
        // effClose ends the instance (the lifecycle checks cover it); effEditOpen needs a real
        // parent window (the editor checks give it one).
        if (opcode == effClose || opcode == effEditOpen || !hostSends(s, state, opcode, plugin))
            continue;
        const Arguments arguments = s >= kStrictFrom ? edgeArguments() : hostArguments(plugin, opcode);
        log.step("opcode " + std::to_string(opcode) + " (" + stateName(state) + ")");
        const bool nullAllowed = s >= kStrictFrom || !pointerExpected(opcode) || opcode == effString2Parameter;
        for (VstInt32 index : arguments.indices)
            for (VstIntPtr value : arguments.values)
                for (float opt : arguments.opts)
                    for (int pointerKind = 0; pointerKind < 3; ++pointerKind) {
                        // 0: a zeroed buffer, 1: null, 2: a long text (requests that read one).
                        if (pointerKind == 1 && !nullAllowed)
                            continue;
                        if (pointerKind == 2 && (s < 6 || !takesInputText(opcode)))
                            continue;
                        GuardedText text;
                        GuardedText second;
                        if (pointerKind == 2)
                            text.set(longText);
                        void* ptr = pointerKind == 1 ? nullptr : text.data();
                        VstIntPtr argument = value;
                        // Pointers and sizes travel in value for these: give real ones.
                        if (opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement)
                            argument = pointerKind == 1 ? 0 : reinterpret_cast<VstIntPtr>(second.data());
                        else if (opcode == effSetChunk)
                            argument = value > 0 ? static_cast<VstIntPtr>(GuardedText::kSize) : 0;
                        plugin.dispatch(opcode, index, argument, ptr, opt);
                        ++sweep.calls;
                        if (pointerKind != 1) {
                            const std::size_t limit = pointerKind == 2 ? 0 : textLimit(opcode);
                            const std::string where = "opcode " + std::to_string(opcode) + " index " +
                                                      std::to_string(index) + " (" + stateName(state) + ")";
                            judgeText(sweep.findings, text, opcode, limit, where);
                            if (const std::string problem = second.problem(0); !problem.empty())
                                sweep.findings.defect(where + ": " + problem);
                            if (opcode == effGetParamName && limit > 0 &&
                                text.text().size() + 1 > kNominalParameterNameLimit && text.text().size() < limit)
                                sweep.longNames.insert(text.text());
                        }
                        const bool setsUp = opcode == effSetSampleRate || opcode == effSetBlockSize ||
                                            opcode == effSetBlockSizeAndSampleRate;
                        // At the strictest levels the effect also processes with whatever rate or
                        // block size it was just given: it may refuse the value, never crash on it.
                        if (setsUp && s >= 9 && pointerKind == 0)
                            (void)render(plugin, probeBlock, 64, ProcessMode::replacing);
                        if (state != State::beforeOpen &&
                            (setsUp || opcode == effMainsChanged || opcode == effStartProcess ||
                             opcode == effStopProcess))
                            enter(plugin, state);
                    }
    }

    // Whatever the sweep left behind, a host that sets things right again gets sound; a host
    // opens an effect before anything else.
    log.step(std::string("processing after the sweep (") + stateName(state) + ")");
    if (state == State::beforeOpen)
        plugin.open();
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effSetProgram, 0, 0);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(effSetBlockSize, 0, 512);
    plugin.dispatch(effMainsChanged, 0, 1);
    const AudioBlock input = makeSignal(plugin.effect().numInputs, 11025, 44100.0, options.seed);
    const AudioBlock output = render(plugin, input, 512, ProcessMode::replacing);
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        sweep.findings.defect(std::string("processing after the sweep (") + stateName(state) + "): " + bad);
    if (!output.overrun.empty())
        sweep.findings.defect(std::string("processing after the sweep (") + stateName(state) + "): " + output.overrun);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
}

}  // namespace

void checkDispatcher(const ValidationOptions& options, CheckLog& log)
{
    Sweep sweep(options.strictness);
    for (State state : {State::beforeOpen, State::open, State::suspended, State::resumed})
        sweepState(options, state, sweep, log);
    std::string detail = std::to_string(sweep.calls) + " calls of opcodes 0 to 80 in 4 states with " +
                         (options.strictness >= kStrictFrom ? "edge and garbage" : "the arguments hosts send") +
                         ", texts within their limits, processing afterwards";
    if (!sweep.longNames.empty()) {
        detail += " (note: parameter names longer than the nominal 8 characters, within 15:";
        for (const std::string& name : sweep.longNames)
            detail += " \"" + name + "\"";
        detail += ")";
    }
    log.judge("opcodes", sweep.findings, detail);
}
