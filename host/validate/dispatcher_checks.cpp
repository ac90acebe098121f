// Group 3, dispatcher: every opcode from 0 to 80 with edge arguments in four states of the
// effect (before open, open, suspended, resumed), each text checked against its limit with
// guard bytes; afterwards the effect must still process.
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
void enter(Plugin& plugin, State state)
{
    if (state == State::beforeOpen)
        return;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(effSetBlockSize, 0, 512);
    plugin.dispatch(effMainsChanged, 0, state == State::resumed ? 1 : 0);
}

struct Sweep {
    std::vector<std::string> problems;
    std::set<std::string> longNames;  // parameter names past the nominal 8 characters
    long calls = 0;
};

void sweepState(const ValidationOptions& options, State state, Sweep& sweep)
{
    const int s = options.strictness;
    std::vector<VstInt32> indices = {-1, 0, 7, 8, std::numeric_limits<VstInt32>::max()};
    std::vector<VstIntPtr> values = {0, -1};
    std::vector<float> opts = {0.0f, std::numeric_limits<float>::quiet_NaN()};
    if (s >= 3) {
        values.push_back(std::numeric_limits<VstInt32>::max());
        values.push_back(std::numeric_limits<VstIntPtr>::max());
    }
    if (s >= 7) {
        indices.push_back(1);
        indices.push_back(std::numeric_limits<VstInt32>::min());
        values.push_back(std::numeric_limits<VstIntPtr>::min());
        opts.push_back(-1.0f);
        opts.push_back(std::numeric_limits<float>::infinity());
        opts.push_back(1e30f);
    }
    const std::string longText(GuardedText::kSize - 1, 'x');

    HostContext host;
    Plugin plugin(options.plugin, host);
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
        if (opcode == effClose || opcode == effEditOpen)
            continue;
        const bool nullAllowed = s >= 8 || !pointerExpected(opcode) || opcode == effString2Parameter;
        for (VstInt32 index : indices)
            for (VstIntPtr value : values)
                for (float opt : opts)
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
                            std::string problem = text.problem(limit);
                            if (problem.empty())
                                problem = second.problem(0);
                            if (!problem.empty())
                                sweep.problems.push_back("opcode " + std::to_string(opcode) + " index " +
                                                         std::to_string(index) + " (" + stateName(state) + "): " +
                                                         problem);
                            if (opcode == effGetParamName && limit > 0 &&
                                text.text().size() + 1 > kNominalParameterNameLimit)
                                sweep.longNames.insert(text.text());
                        }
                        const bool setsUp = opcode == effSetSampleRate || opcode == effSetBlockSize ||
                                            opcode == effSetBlockSizeAndSampleRate;
                        // At the strictest levels the effect also processes with whatever rate or
                        // block size it was just given: it may refuse the value, never crash on it.
                        if (setsUp && s >= 9 && pointerKind == 0)
                            (void)render(plugin, probeBlock, 64, ProcessMode::replacing);
                        if (setsUp || opcode == effMainsChanged || opcode == effStartProcess ||
                            opcode == effStopProcess)
                            enter(plugin, state);
                    }
    }

    // Whatever the sweep left behind, a host that sets things right again gets sound.
    plugin.dispatch(effSetProgram, 0, 0);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(effSetBlockSize, 0, 512);
    plugin.dispatch(effMainsChanged, 0, 1);
    const AudioBlock input = makeSignal(plugin.effect().numInputs, 11025, 44100.0, options.seed);
    const AudioBlock output = render(plugin, input, 512, ProcessMode::replacing);
    if (const std::string bad = firstNonFinite(output); !bad.empty())
        sweep.problems.push_back(std::string("processing after the sweep (") + stateName(state) + "): " + bad);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
}

}  // namespace

void checkDispatcher(const ValidationOptions& options, CheckLog& log)
{
    Sweep sweep;
    for (State state : {State::beforeOpen, State::open, State::suspended, State::resumed})
        sweepState(options, state, sweep);
    std::string detail = std::to_string(sweep.calls) +
                         " calls of opcodes 0 to 80 in 4 states, texts within their limits, processing afterwards";
    if (!sweep.longNames.empty()) {
        detail += " (note: parameter names longer than the nominal 8 characters, within 15:";
        for (const std::string& name : sweep.longNames)
            detail += " \"" + name + "\"";
        detail += ")";
    }
    log.expectNone("opcodes", sweep.problems, detail);
}
