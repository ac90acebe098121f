/*
 * Validates a VST3 plug-in in ten numbered groups, from loading its module and asking its factory
 * for classes to rendering bad audio, and hands them to the caller as one table. The groups share
 * no object: one that needs a live plug-in here loads its own module and instance, so a group can
 * run alone. Checks particular to VST3 are made directly on the interfaces, and the rest go to the
 * hosted checks common to the formats, most of which get a factory for making instances. Problems
 * are gathered as texts and passed to the log, which also gets the sentence for a pass; the list
 * is cleared before the next check uses it.
 */
#include "host/validate/vst3/vst3_checks.h"

#include "host/formats/vst3/hosting/hosted_instance.h"
#include "host/formats/vst3/vst3_module.h"
#include "host/support/host_error.h"
#include "host/validate/hosted_checks.h"
#include "vst3/vst3_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3_hosting;

// One module and one instance of its effect class.
struct Loaded {
    // The module is opened first because the instance is made from its factory. A Vst3HostError
    // becomes a HostError carrying the exit code for a plug-in problem; a HostError from opening
    // the module passes through unchanged.
    explicit Loaded(const ValidationOptions& options) : module(Vst3Module::open(options.plugin))
    {
        try {
            instance = std::make_unique<HostedInstance>(module->factory(), "veltrana-host validate");
        } catch (const Vst3HostError& error) {
            throw HostError(kExitPluginProblem, error.what());
        }
    }
    // The instance runs code that lives in the module, so it has to go before the module is
    // closed.
    ~Loaded() { instance.reset(); }
    HostedInstance* operator->() { return instance.get(); }

    // Declared before the instance: members are destroyed in reverse order, which keeps the module
    // loaded longest.
    std::unique_ptr<Vst3Module> module;
    std::unique_ptr<HostedInstance> instance;
};

std::string title(const ParameterInfo& info) { return vst3::fromUtf16(info.title); }

// Gives for example "parameter 7 (Gain)", so a finding can be traced by ID even where titles
// repeat.
std::string named(const ParameterInfo& info) { return "parameter " + std::to_string(info.id) + " (" + title(info) + ")"; }

// --- module -------------------------------------------------------------------------------

void checkVst3Module(const ValidationOptions& options, CheckLog& log)
{
    std::unique_ptr<Vst3Module> module;
    try {
        module = Vst3Module::open(options.plugin);
    } catch (const HostError& error) {
        // Without a module there is no factory to ask, so the group ends here.
        log.fatal(error.what());
        return;
    }
    log.pass("load", module->binary().string() + ": entry points found, the load hook agreed");
    IPluginFactory* factory = module->factory();
    std::vector<std::string> problems;
    PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) != kResultOk)
        problems.push_back("getFactoryInfo failed");
    else if (!(info.flags & PFactoryInfo::kUnicode))
        problems.push_back("the factory does not declare Unicode (hosts refuse it)");
    // Stays -1 when describeEffectClass throws, which keeps the comparison with
    // getClassInfoUnicode below from running on an unfilled class ID.
    int index = -1;
    TUID cid{};
    ClassDescription d;
    try {
        d = describeEffectClass(factory, index, cid);
    } catch (const Vst3HostError& error) {
        problems.push_back(error.what());
    }
    // The wide class info is optional, so a factory without IPluginFactory3 is no problem. The
    // query adds a reference that has to be released.
    if (auto* v3 = queryHost<IPluginFactory3>(factory)) {
        PClassInfoW wide{};
        if (index >= 0 && (v3->getClassInfoUnicode(index, &wide) != kResultOk || std::memcmp(wide.cid, cid, 16) != 0))
            problems.push_back("getClassInfoUnicode disagrees with getClassInfo");
        v3->release();
    }
    if (d.subCategories.empty())
        problems.push_back("no sub-categories (Cubase refuses an empty string)");
    log.expectNone("factory", problems, "class " + d.name + " " + d.cidText + " (" + d.subCategories + ")");

    // Starts as a non-null marker that is only compared, not dereferenced: a factory that refuses
    // but leaves the pointer as it was fails, since a refusal must also set it to null.
    void* obj = reinterpret_cast<void*>(1);
    TUID unknown{};
    const tresult result = factory->createInstance(unknown, IComponent::iid.data(), &obj);
    if (result == kResultOk || obj != nullptr)
        log.fail("unknown-class", "createInstance of an unknown class ID did not refuse with a null object");
    else
        log.pass("unknown-class", "an unknown class ID is refused");
}

// --- lifecycle ----------------------------------------------------------------------------

void checkVst3Lifecycle(const ValidationOptions& options, CheckLog& log)
{
    // The steps below act on this one instance in sequence, and their order matters: activation
    // comes before any setup call in this function, and the bus arrangements come after
    // deactivation.
    Loaded loaded(options);
    HostedInstance& instance = *loaded.instance;
    log.pass("sequence", instance.singleObject() ? "one object is component and controller"
                                                 : "component and controller are separate classes");
    std::vector<std::string> problems;
    IComponent* component = instance.component();
    if (component->initialize(nullptr) != kResultOk)
        problems.push_back("a second initialize failed (Ardour and Audacity send one)");
    if (component->setActive(1) != kResultOk)
        problems.push_back("setActive(true) without setupProcessing failed (Ardour's scanner does this)");
    if (component->setActive(1) != kResultOk)
        problems.push_back("setActive(true) twice failed");
    // The second call is made only if the first succeeds. Success leaves the component inactive,
    // the state in which VST3 lets a host change bus arrangements.
    if (component->setActive(0) != kResultOk || component->setActive(0) != kResultOk)
        problems.push_back("setActive(false) twice failed");
    if (instance.processor()->canProcessSampleSize(kSample32) != kResultTrue)
        problems.push_back("32-bit samples refused");
    log.expectNone("transitions", problems, "repeated initialize and activation are accepted");

    problems.clear();
    SpeakerArrangement stereo = kArrStereo, mono = kArrMono;
    SpeakerArrangement in = stereo, out = stereo;
    if (instance.processor()->setBusArrangements(&in, 1, &out, 1) != kResultTrue)
        problems.push_back("stereo in and out refused");
    in = mono;
    out = mono;
    // Mono may be refused. Once accepted, output bus 0 has to report it; a getBusArrangement that
    // fails leaves the 0 set below and counts as not reporting mono.
    const tresult monoResult = instance.processor()->setBusArrangements(&in, 1, &out, 1);
    SpeakerArrangement now = 0;
    instance.processor()->getBusArrangement(kOutput, 0, &now);
    if (monoResult == kResultTrue && now != kArrMono)
        problems.push_back("mono accepted but not reported by getBusArrangement");
    log.expectNone("arrangements", problems,
                   monoResult == kResultTrue ? "stereo and mono accepted" : "stereo accepted, mono refused and stereo kept");

    if (instance.singleObject()) {
        // A non-null answer is already the finding; the reference that came with it is given back
        // at once.
        if (auto* point = queryHost<IConnectionPoint>(component)) {
            point->release();
            log.fail("connection", "the single object answers IConnectionPoint: hosts would connect it to itself");
        } else {
            log.pass("connection", "the single object offers no connection point");
        }
    } else {
        log.skip("connection", "a split plug-in");
    }
    // The instance loaded above stays alive during these checks, so the ones they create exist
    // beside it.
    const HostedFactory make = hostedFactory(options);
    checkHostedInstances(options, log, make);
    checkHostedConcurrent(options, log);
    checkHostedActivation(options, log, make);
}

// --- parameters ---------------------------------------------------------------------------

void checkVst3Parameters(const ValidationOptions& options, CheckLog& log)
{
    Loaded loaded(options);
    HostedInstance& instance = *loaded.instance;
    IEditController* controller = instance.controller();
    const int count = instance.parameterCount();
    std::vector<std::string> problems;
    std::vector<ParamID> ids;
    int bypasses = 0;
    for (int i = 0; i < count; ++i) {
        const ParameterInfo info = instance.parameterInfo(i);
        // VST3 leaves IDs from 0x80000000 up to the host, so 0x7FFFFFFF is the highest a plug-in
        // may use.
        if (info.id >= 0x80000000u)
            problems.push_back(named(info) + ": an ID in the hosts' half");
        // Compares with the earlier IDs only, so a pair is reported once, at its later member. An
        // ID used three times gives three messages: one at the second use, two at the third.
        for (ParamID seen : ids)
            if (seen == info.id)
                problems.push_back(named(info) + ": an ID given twice");
        ids.push_back(info.id);
        if (!(info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsReadOnly)))
            problems.push_back(named(info) + ": neither automatable nor read-only (Ardour hides it)");
        if (info.flags & ParameterInfo::kIsBypass)
            ++bypasses;
        if (title(info).empty())
            problems.push_back("parameter " + std::to_string(info.id) + " has no title");
    }
    // No bypass parameter at all is accepted.
    if (bypasses > 1)
        problems.push_back(std::to_string(bypasses) + " bypass parameters");
    log.expectNone("descriptions", problems, std::to_string(count) + " parameters with unique IDs, all automatable");

    // Discrete values: plain -> normalised -> the host's float -> plain gives them back.
    problems.clear();
    int steps = 0;
    for (int i = 0; i < count; ++i) {
        const ParameterInfo info = instance.parameterInfo(i);
        // A step count of 0 means a continuous parameter, which has no discrete values to bring
        // back; above 1,000 steps the parameter is passed over to bound the work.
        if (info.stepCount <= 0 || info.stepCount > 1000)
            continue;
        // A step count of n stands for n + 1 values, hence <=: with 3 steps the positions are 0,
        // 1/3, 2/3 and 1.
        for (int k = 0; k <= info.stepCount; ++k) {
            const double plain = controller->normalizedParamToPlain(info.id, static_cast<double>(k) / info.stepCount);
            // The cast drops to float precision and widens again, as when a host stores floats.
            // With 10 steps, value 7 is 0.7, which as a float is about 0.69999999; a conversion
            // that multiplies by 10 and cuts off gives 6 instead of 7.
            const double stored = static_cast<float>(controller->plainParamToNormalized(info.id, plain));
            const double back = controller->normalizedParamToPlain(info.id, stored);
            ++steps;
            if (back != plain)
                problems.push_back(named(info) + ": plain " + std::to_string(plain) + " comes back as " +
                                   std::to_string(back) + " through a float");
        }
    }
    log.expectNone("plain-round-trips", problems, std::to_string(steps) + " discrete values survive a float");

    // Texts for any value, and typed texts of the shown values read back.
    problems.clear();
    for (int i = 0; i < count; ++i) {
        const ParameterInfo info = instance.parameterInfo(i);
        // Both ends and three points between; on a discrete parameter some of these fall between
        // two steps.
        for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            String128 text{};
            if (controller->getParamStringByValue(info.id, v, text) != kResultOk) {
                problems.push_back(named(info) + ": no text for " + std::to_string(v));
                continue;
            }
            // A discrete value's text, typed in, shows that text again.
            ParamValue parsed = -1.0;
            // Texts are compared, not numbers: on an on/off parameter 0.25 may show "Off" and
            // parse to 0, which is right as long as 0 shows "Off" too. Refusing to parse a text is
            // accepted, and continuous parameters are left out because their texts may be rounded.
            String128 again{};
            if (info.stepCount > 0 && controller->getParamValueByString(info.id, text, &parsed) == kResultOk &&
                (controller->getParamStringByValue(info.id, parsed, again) != kResultOk ||
                 vst3::fromUtf16(again) != vst3::fromUtf16(text)))
                problems.push_back(named(info) + ": \"" + vst3::fromUtf16(text) + "\" reads back as \"" +
                                   vst3::fromUtf16(again) + "\"");
        }
        String128 nonsense{};
        vst3::copyToUtf16(nonsense, 128, "not a value at all");
        // Starts inside the range, so a plug-in that answers kResultOk without writing a value
        // passes. The range test below is negated as a whole so that a NaN fails it.
        ParamValue untouched = 0.5;
        if (controller->getParamValueByString(info.id, nonsense, &untouched) == kResultOk && !(untouched >= 0.0 && untouched <= 1.0))
            problems.push_back(named(info) + ": nonsense typed in gives a value outside 0 to 1");
    }
    log.expectNone("texts", problems, "every parameter has texts, typed texts read back");
    const HostedFactory make = hostedFactory(options);
    checkHostedReadBack(options, log, make);
    checkHostedExtremes(options, log, make);
}

// --- processing ---------------------------------------------------------------------------

void checkVst3Processing(const ValidationOptions& options, CheckLog& log)
{
    checkHostedProcessing(options, log, hostedFactory(options), true);

    // Uses an instance of its own, set up and started before the call, since process belongs to a
    // running plug-in.
    Loaded flushed(options);
    flushed->setup(44100.0, 512);
    flushed->start();
    ParameterChanges changes;
    const ParameterInfo first = flushed->parameterInfo(0);
    // Picks the end farther from the default, so the change is at least 0.5: a default of 0.2
    // gives 1, a default of 0.5 gives 0. An ignored change cannot pass for an applied one.
    const double value = first.defaultNormalizedValue < 0.5 ? 1.0 : 0.0;
    changes.add(first.id, 0, value);
    // Hosts send parameter changes this way when no audio runs, so null buffers with 0 frames have
    // to be accepted.
    if (flushed->process(nullptr, nullptr, 0, &changes) != kResultOk)
        log.fail("flush", "a call of 0 frames without buses failed");
    else if (std::fabs(flushed->controller()->getParamNormalized(first.id) - value) > 1e-6)
        log.fail("flush", "a call of 0 frames did not apply its change to " + named(first));
    else
        log.pass("flush", "a call of 0 frames applies its changes");
    flushed->stop();
}

// --- realtime -----------------------------------------------------------------------------

void checkVst3Realtime(const ValidationOptions& options, CheckLog& log)
{
    checkHostedRealtime(options, log, hostedFactory(options), 0);
}

// --- programs -----------------------------------------------------------------------------

void checkVst3Programs(const ValidationOptions& options, CheckLog& log)
{
    Loaded loaded(options);
    HostedInstance& instance = *loaded.instance;
    const ParamID program = instance.programParameter();
    // Holds a reference when not null, which is released on both ways out: here before the skip,
    // or after the names are read.
    IUnitInfo* units = queryHost<IUnitInfo>(instance.component());
    if (program == kNoParamId || !units) {
        if (units)
            units->release();
        log.skip("list", "no program-change parameter or no program list");
        return;
    }
    std::vector<std::string> problems;
    // Zeroed, so when the list cannot be read programCount is 0 and the name loop does not run.
    ProgramListInfo list{};
    if (units->getProgramListCount() < 1 || units->getProgramListInfo(0, &list) != kResultOk || list.programCount < 1)
        problems.push_back("a program-change parameter without a program list");
    for (int p = 0; p < list.programCount; ++p) {
        String128 name{};
        if (units->getProgramName(list.id, p, name) != kResultOk || vst3::fromUtf16(name).empty())
            problems.push_back("program " + std::to_string(p) + " has no name");
    }
    units->release();
    log.expectNone("list", problems, std::to_string(list.programCount) + " programs, all named");

    // Selecting each program from the controller calls nothing back inside the call.
    problems.clear();
    // The lower bound of 1 avoids a division by zero when the parameter declares no steps. With 8
    // programs the step count is 7, and program 3 is selected with 3/7.
    const int steps = std::max(1, instance.parameterInfo(instance.findParameter(std::to_string(program))).stepCount);
    for (int p = 0; p <= steps; ++p) {
        // Emptied before each selection and read right after it, so an event found there came from
        // inside that very call.
        instance.handler().events.clear();
        instance.controller()->setParamNormalized(program, static_cast<double>(p) / steps);
        if (!instance.handler().events.empty())
            problems.push_back("selecting program " + std::to_string(p) + " called the host back from inside the call (" +
                               describe(instance.handler().events.front()) + "): hosts that hold a lock there deadlock");
    }
    log.expectNone("no-callback", problems, "program changes never call the host back from inside");
    checkHostedPrograms(options, log, hostedFactory(options));
}

// --- state, editor, concurrency, bad audio: the checks every format takes -------------------

void checkVst3State(const ValidationOptions& options, CheckLog& log) { checkHostedState(options, log, hostedFactory(options)); }

void checkVst3Editor(const ValidationOptions& options, CheckLog& log) { checkHostedEditor(options, log, hostedFactory(options)); }

void checkVst3Concurrency(const ValidationOptions& options, CheckLog& log)
{
    checkHostedValuesWhileProcessing(options, log, hostedFactory(options), false);
}

void checkVst3BadAudio(const ValidationOptions& options, CheckLog& log)
{
    const HostedFactory make = hostedFactory(options);
    // The lambda holds make by reference, so it may be used only while this function is running.
    checkHostedBadAudio(options, log, [&](const AudioBlock& stereo) { return renderFreshHosted(make, stereo); });
}

}  // namespace

// The span only views the table, so the array has to be static; a plain local one would be gone
// when the caller reads it.
std::span<const CheckGroup> vst3CheckGroups()
{
    // The numbers are this format's own and differ from the VST2 groups, where processing is 5 and
    // programs 7.
    static constexpr CheckGroup kGroups[] = {
        {1, "module", checkVst3Module},         {2, "lifecycle", checkVst3Lifecycle},
        {3, "parameters", checkVst3Parameters}, {4, "processing", checkVst3Processing},
        {5, "programs", checkVst3Programs},     {6, "state", checkVst3State},
        {7, "editor", checkVst3Editor},         {8, "realtime", checkVst3Realtime},
        {9, "concurrency", checkVst3Concurrency}, {10, "bad-audio", checkVst3BadAudio},
    };
    return kGroups;
}
