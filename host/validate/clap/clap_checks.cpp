/*
 * Puts a CLAP plug-in through nine groups of checks, from loading its module to feeding it bad
 * audio, and reports the results to a CheckLog. The groups open plug-in instances of their own
 * through Loaded, or hand the work to the shared hosted checks, so no instance is carried from one
 * group to the next. Inside a group, findings collect as strings in a list, noteMisuse moves in
 * the rule breaks the instance recorded, and expectNone receives the list. Parameter changes are
 * built once as Change values and sent through flush or, by renderClap, through process, so that
 * both routes can be compared. clapCheckGroups at the end hands out the table that ties numbers
 * and names to the functions.
 */
#include "host/validate/clap/clap_checks.h"

#include "host/formats/clap/clap_instance.h"
#include "host/formats/clap/clap_module.h"
#include "host/support/host_error.h"
#include "host/validate/hosted_checks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace clap_hosting;

constexpr double kRate = 44100.0;

// One initialised module and one instance of its first plug-in.
struct Loaded {
    explicit Loaded(const ValidationOptions& options) : module(ClapModule::open(options.plugin))
    {
        // A plug-in that cannot be instantiated is rethrown as a HostError with the exit code for
        // plug-in problems. If this constructor throws, ~Loaded does not run, but the members
        // already built are still destroyed.
        try {
            instance = std::make_unique<ClapInstance>(*module, "veltrana-host validate");
        } catch (const ClapHostError& error) {
            throw HostError(kExitPluginProblem, error.what());
        }
        // The checks feed stereo test signals.
        if (instance->inputChannels() > 2 || instance->outputChannels() > 2)
            throw HostError(kExitPluginProblem, "a main port of more than two channels: the checks take mono and stereo");
    }
    // The instance has to go before the module, because the plug-in's code, its destroy function
    // included, lives in the module.
    ~Loaded() { instance.reset(); }
    ClapInstance* operator->() { return instance.get(); }
    ClapInstance& operator*() { return *instance; }

    // Keep this declared before instance: members are built in this order and destroyed in
    // reverse, which keeps the module alive long enough even when the constructor throws halfway.
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<ClapInstance> instance;
};

// A parameter change at a frame counted from the start of the whole signal, not of a block. It
// carries the ID but no cookie, since a cookie belongs to one instance and the same list is sent
// to several.
struct Change {
    std::size_t frame;
    clap_id id;
    double value;
};

// The name is a fixed array, so the length is bounded by CLAP_NAME_SIZE in case the plug-in filled
// it without a terminating zero.
std::string nameOf(const clap_param_info& info) { return std::string(info.name, strnlen(info.name, CLAP_NAME_SIZE)); }

std::string named(const clap_param_info& info)
{
    return "parameter " + std::to_string(info.id) + " (" + nameOf(info) + ")";
}

// Copies the descriptions in index order. Callers look parameters up by ID afterwards, and reuse
// the list with a second instance of the same plug-in.
std::vector<clap_param_info> infosOf(ClapInstance& instance)
{
    std::vector<clap_param_info> infos;
    for (std::uint32_t i = 0; i < instance.parameterCount(); ++i)
        infos.push_back(instance.parameterInfo(i));
    return infos;
}

// Parameters a host may set: not read-only, and not the bypass (which mutes the comparison).
bool settable(const clap_param_info& info) { return !(info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS)); }

// Another value of the parameter, far from its default.
double otherValue(const clap_param_info& info)
{
    // The value lands at 80 % of the range when the default is in the lower half, else at 20 %.
    // With a range of 0 to 1, a default of 0.3 gives 0.8 and a default of 0.7 gives 0.2. A range
    // of a single value gives that value back.
    const double middle = 0.5 * (info.min_value + info.max_value);
    double v = info.default_value <= middle ? info.min_value + 0.8 * (info.max_value - info.min_value)
                                            : info.min_value + 0.2 * (info.max_value - info.min_value);
    // Stepped parameters take whole numbers only. A switch from 0 to 1 with default 0 goes from
    // 0.8 to 1, and with default 1 from 0.2 to 0, so rounding still leaves the default.
    if (info.flags & CLAP_PARAM_IS_STEPPED)
        v = std::round(v);
    return v;
}

bool sameValue(const clap_param_info& info, double a, double b)
{
    // The tolerance grows with the range but is at least 1e-4: a range of 0 to 1 allows 0.0001,
    // one of 20 to 20000 allows 1.998. A NaN on either side makes the comparison false and so
    // counts as different.
    return std::fabs(a - b) <= 1e-4 * std::max(1.0, info.max_value - info.min_value);
}

// The signal through the instance in blocks, with changes at their frames; activates and
// starts the instance, stops and deactivates it afterwards. Outputs start as NaN, so samples
// left unwritten show.
AudioBlock renderClap(ClapInstance& instance, const AudioBlock& input, std::size_t block,
                      const std::vector<Change>& changes = {}, bool inPlace = false)
{
    usePlainFloatingPointMode();
    instance.activate(kRate, 1, static_cast<std::uint32_t>(block));
    instance.startProcessing();
    AudioBlock in = input;
    AudioBlock out(instance.outputChannels(), input.frames(), std::numeric_limits<float>::quiet_NaN());
    InputEvents events;
    // With 1100 frames and blocks of 512 the starts are 0, 512 and 1024, and the last block has 76
    // frames. No block exceeds the maximum given to activate above.
    for (std::size_t start = 0; start < input.frames(); start += block) {
        const std::size_t frames = std::min(block, input.frames() - start);
        // Without this the previous block's changes would be sent again with every later block.
        events.clear();
        // Turns signal frames into offsets within the block: with blocks of 512 a change at frame
        // 600 falls into the second block at offset 88. Nothing is sorted here, so give the
        // changes in frame order; CLAP expects the events of a block sorted by time.
        for (const Change& c : changes)
            if (c.frame >= start && c.frame < start + frames)
                events.addValue(static_cast<std::uint32_t>(c.frame - start), c.id, c.value);
        float** outputs = inPlace ? in.pointers(start) : out.pointers(start);
        if (instance.process(in.pointers(start), outputs, static_cast<std::uint32_t>(frames), events) ==
            CLAP_PROCESS_ERROR)
            throw HostError(kExitPluginProblem, "process returned CLAP_PROCESS_ERROR");
    }
    instance.deactivate();
    return inPlace ? in : out;
}

// The changes of every settable parameter to another value, at frame 0.
std::vector<Change> settingsOf(const std::vector<clap_param_info>& infos)
{
    // Every change is at frame 0, so the list is in time order whatever the order of the
    // parameters. It is empty when nothing is settable.
    std::vector<Change> changes;
    for (const clap_param_info& info : infos)
        if (settable(info))
            changes.push_back({0, info.id, otherValue(info)});
    return changes;
}

// Ignores the frames of the changes: a flush has no audio and thus no timeline, so every event
// gets time 0.
void flushChanges(ClapInstance& instance, const std::vector<Change>& changes)
{
    InputEvents events;
    for (const Change& c : changes)
        events.addValue(0, c.id, c.value);
    instance.flush(events);
}

// Moves the instance's recorded misuse into the list. Clearing it afterwards keeps a later check
// on the same instance from reporting the same calls again.
void noteMisuse(ClapInstance& instance, std::vector<std::string>& problems)
{
    for (const std::string& m : instance.misuse())
        problems.push_back("the plug-in " + m);
    instance.clearMisuse();
}

// --- module -------------------------------------------------------------------------------

bool isMainCategory(const std::string& feature)
{
    // The match is exact, including case: "stereo" or "Instrument" does not count as a main
    // category.
    return feature == "instrument" || feature == "audio-effect" || feature == "note-effect" ||
           feature == "note-detector" || feature == "analyzer";
}

// Checks one descriptor. The caller passes the same set of IDs for every descriptor of a factory,
// which is how an ID used by two of them is noticed.
std::vector<std::string> descriptorProblems(const clap_plugin_descriptor* d, std::set<std::string>& ids)
{
    std::vector<std::string> problems;
    if (!d)
        return {"a null descriptor"};
    // Returns at once because every later message starts with the ID.
    if (!d->id || !*d->id)
        return {"a descriptor without an ID"};
    const std::string id = d->id;
    if (!ids.insert(id).second)
        problems.push_back(id + ": the ID is given twice");
    if (!d->name || !*d->name)
        problems.push_back(id + ": no name");
    else if (std::strpbrk(d->name, "|\n"))
        problems.push_back(id + ": a '|' or a line break in the name (breaks Qtractor's scan cache)");
    if (!clap_version_is_compatible(d->clap_version))
        problems.push_back(id + ": the descriptor's CLAP version is before 1.0 (hosts refuse it)");
    if (!d->features) {
        problems.push_back(id + ": null features (Qtractor walks them without a check)");
        // The loop below would read through the null pointer, so the remaining checks are given up
        // for this descriptor.
        return problems;
    }
    std::set<std::string> features;
    bool category = false;
    // The list has no count; it ends at the first null pointer.
    for (const char* const* f = d->features; *f; ++f) {
        if (!features.insert(*f).second)
            problems.push_back(id + ": the feature \"" + *f + "\" is listed twice");
        category = category || isMainCategory(*f);
    }
    if (!category)
        problems.push_back(id + ": no main category among the features (audio-effect, instrument, ...)");
    // Only null is reported. An empty string is accepted, as the message advises.
    for (const char* field : {d->vendor, d->url, d->version})
        if (!field)
            problems.push_back(id + ": a null optional string (hosts' wrappers crash on it; give \"\")");
    return problems;
}

void checkClapModule(const ValidationOptions& options, CheckLog& log)
{
    // The clock runs over what a scanning host does: loading, init, reading the descriptors and
    // the last deinit. It is read before the restart test and before an instance is made.
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<ClapModule> module;
    try {
        // Opened with false because the init and deinit calls on the entry are made by hand below,
        // where their nesting is what is being tested.
        module = ClapModule::open(options.plugin, false);
    } catch (const HostError& error) {
        log.fatal(error.what());
        return;
    }
    const clap_plugin_entry& entry = module->entry();
    const std::string path = options.plugin.string();
    log.pass("load", "clap_entry found, CLAP " + std::to_string(entry.clap_version.major) + "." +
                         std::to_string(entry.clap_version.minor) + "." + std::to_string(entry.clap_version.revision));

    // Nested init and deinit, as Qtractor (one per instance) and wrappers call them.
    std::vector<std::string> problems;
    // The path goes to init as CLAP asks. A refusal here is fatal, since nothing else on the entry
    // may be called before a successful init; a refusal of the second call is only noted as a
    // problem.
    if (!entry.init(path.c_str())) {
        log.fatal("the entry's init refused");
        return;
    }
    if (!entry.init(path.c_str()))
        problems.push_back("a second, nested init refused (allowed since CLAP 1.2; Qtractor makes one per instance)");
    const auto* factory = static_cast<const clap_plugin_factory*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory)
        problems.push_back("no plug-in factory after init");
    // None of these IDs is the plug-in factory's, so each must give null. A host that gets a
    // pointer casts it to the type it asked for and would call through the wrong table.
    for (const char* id : {"clap.preset-discovery-factory/2", "clap.plugin-factory.x", "", "not a factory"})
        if (entry.get_factory(id))
            problems.push_back(std::string("get_factory(\"") + id + "\") gave a factory (hosts take it for theirs)");
    std::set<std::string> ids;
    std::vector<std::string> descriptors;
    if (factory) {
        const std::uint32_t count = factory->get_plugin_count(factory);
        if (count == 0)
            problems.push_back("the factory describes no plug-in");
        for (std::uint32_t i = 0; i < count; ++i)
            for (std::string& p : descriptorProblems(factory->get_plugin_descriptor(factory, i), ids))
                problems.push_back(std::move(p));
        // Valid indices run from 0 to count - 1, so with one plug-in this asks for index 1 and
        // expects null.
        if (factory->get_plugin_descriptor(factory, count))
            problems.push_back("a descriptor past the count");
    }
    // One deinit for each init above, so that the entry is fully shut down before it is started
    // again.
    entry.deinit();
    entry.deinit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // After the last deinit the module starts again.
    if (!entry.init(path.c_str()) || !entry.get_factory(CLAP_PLUGIN_FACTORY_ID))
        problems.push_back("init after the last deinit failed");
    else
        entry.deinit();
    log.expectNone("entry", problems,
                   std::to_string(ids.size()) + " plug-in(s); nested init and deinit, unknown factories refused");

    // A slow scan is a warning, not a failure. The pass message cuts off fractions: 0.0429 s is
    // shown as 42 ms.
    if (seconds > 0.1)
        log.warn("scan-time", "load, init, descriptors and deinit took " + std::to_string(seconds) +
                                  " s (hosts scan many modules: keep it under 0.1 s)");
    else
        log.pass("scan-time", std::to_string(static_cast<int>(seconds * 1000.0)) + " ms to scan");

    // Whole IDs only; the plug-in points at the factory's descriptor.
    problems.clear();
    Loaded loaded(options);
    const clap_plugin_factory* made = loaded.module->factory();
    const std::string id = loaded->descriptor().id;
    // For an ID "abc" this tries "abcx", "ab" and an unrelated one, which catches a factory that
    // compares only the beginning of the ID, in either direction.
    for (const std::string& wrong : {id + "x", id.substr(0, id.size() - 1), std::string("not.a.plugin")}) {
        if (const clap_plugin* plugin = made->create_plugin(made, loaded->hostObject(), wrong.c_str())) {
            problems.push_back("create_plugin(\"" + wrong + "\") made a plug-in");
            // A plug-in made by mistake belongs to the caller, and no ClapInstance holds it, so it
            // is destroyed here.
            plugin->destroy(plugin);
        }
    }
    // The same pointer is enough, and so is another descriptor with the same ID, as when the
    // plug-in keeps its own copy. A null desc is a problem.
    if (loaded->plugin()->desc != &loaded->descriptor() &&
        (!loaded->plugin()->desc || std::strcmp(loaded->plugin()->desc->id, id.c_str()) != 0))
        problems.push_back("the plug-in's desc differs from the factory's descriptor");
    // Also covers what the plug-in did during the create_plugin calls above, because they were
    // given this instance's host object.
    noteMisuse(*loaded, problems);
    log.expectNone("create", problems, "only the whole ID " + id + " creates a plug-in; no host call before init");
}

// --- lifecycle ----------------------------------------------------------------------------

void checkClapLifecycle(const ValidationOptions& options, CheckLog& log)
{
    Loaded loaded(options);
    ClapInstance& instance = *loaded;
    std::vector<std::string> problems;
    const AudioBlock input = makeSignal(2, 256, kRate, options.seed);
    // At least one channel, so that there is a buffer to pass even when the plug-in has no main
    // output.
    AudioBlock out(std::max(1, instance.outputChannels()), 256);
    InputEvents none;
    // Both rate and maximum block size go up and down between activations, so buffers sized for an
    // earlier activation do not fit the later ones by chance.
    const struct {
        double rate;
        std::uint32_t maxFrames;
    } setups[] = {{44100.0, 512}, {48000.0, 1024}, {96000.0, 64}, {22050.0, 4096}, {44100.0, 256}};
    for (const auto& setup : setups) {
        try {
            instance.activate(setup.rate, 1, setup.maxFrames);
            // The second round starts processing again within the same activation, which CLAP
            // allows without a deactivate in between.
            for (int round = 0; round < 2; ++round) {
                instance.startProcessing();
                AudioBlock in = input;
                // The block never exceeds the maximum just promised: 64 frames for the 96 kHz
                // setup, 256 for the others.
                instance.process(in.pointers(), out.pointers(), std::min<std::uint32_t>(256, setup.maxFrames), none);
                instance.stopProcessing();
            }
            // Has to come before deactivate, because CLAP allows reset only on an active plug-in.
            instance.reset();
            instance.deactivate();
        } catch (const ClapHostError& error) {
            problems.push_back(std::string(error.what()) + " at " + std::to_string(setup.rate) + " Hz");
            // The failure is kept as a problem and the loop goes on, so the next setup must find
            // the instance inactive.
            instance.deactivate();
        }
    }
    noteMisuse(instance, problems);
    log.expectNone("transitions", problems, "5 activations at 22.05 to 96 kHz, each started and stopped twice, and reset");

    // Qtractor's order: state loaded while active, deactivate with processing still on, and
    // two instances alive at once.
    problems.clear();
    // An exception ends the sequence and becomes one problem; the steps after it are then not run.
    // The second instance lives until the end of this block, so both are alive during all the
    // processing.
    try {
        Loaded second(options);
        instance.activate(48000.0, 1024, 2048);
        if (instance.state()) {
            // The state comes from the other instance, so what is loaded was not written by the
            // instance that reads it.
            const std::vector<std::uint8_t> state = second->saveState();
            if (!instance.loadState(state))
                problems.push_back("a state loaded while active was refused");
        }
        instance.startProcessing();
        AudioBlock in = input;
        instance.process(in.pointers(), out.pointers(), 256, none);
        // Zero frames with valid buffers: a plug-in must not assume that a first sample exists.
        instance.process(in.pointers(), out.pointers(), 0, none);
        instance.deactivateWhileProcessing();
    } catch (const ClapHostError& error) {
        problems.push_back(error.what());
    }
    noteMisuse(instance, problems);
    log.expectNone("qtractor-order", problems,
                   "state loaded while active, a 0-frame block, deactivate while processing, two instances at once");

    // The ports the plug-in describes.
    problems.clear();
    const clap_plugin_audio_ports* ports = instance.audioPorts();
    if (!ports) {
        problems.push_back("no audio-ports extension: hosts give the plug-in no audio");
    } else {
        clap_audio_port_info in{}, outPort{};
        // The count is asked first, so that get is not called for a port that is not there. Only
        // port 0 is read in each direction.
        const bool haveIn = ports->count(instance.plugin(), true) > 0 && ports->get(instance.plugin(), 0, true, &in);
        const bool haveOut = ports->count(instance.plugin(), false) > 0 && ports->get(instance.plugin(), 0, false, &outPort);
        for (const auto& [have, info, word] : {std::tuple{haveIn, in, "input"}, std::tuple{haveOut, outPort, "output"}}) {
            if (!have)
                continue;
            if (!(info.flags & CLAP_AUDIO_PORT_IS_MAIN))
                problems.push_back(std::string("the first ") + word + " port is not flagged main (Qtractor counts only main ports)");
            // CLAP allows a null port type. It becomes an empty string here, which equals neither
            // mono nor stereo and so puts no demand on the channel count.
            const std::string type = info.port_type ? info.port_type : "";
            if ((type == CLAP_PORT_STEREO && info.channel_count != 2) || (type == CLAP_PORT_MONO && info.channel_count != 1))
                problems.push_back(std::string("the ") + word + " port's type \"" + type + "\" and channel count disagree");
            if ((info.flags & CLAP_AUDIO_PORT_PREFERS_64BITS) && !(info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS))
                problems.push_back(std::string("the ") + word + " port prefers 64-bit samples it does not support");
        }
        // Having no pair on either side is fine. Once one port names a partner, both must name
        // each other: input ID 0 with pair 1 and output ID 1 with pair 0 pass, but fail if the
        // output's pair is CLAP_INVALID_ID.
        if (haveIn && haveOut && (in.in_place_pair != CLAP_INVALID_ID || outPort.in_place_pair != CLAP_INVALID_ID) &&
            (in.in_place_pair != outPort.id || outPort.in_place_pair != in.id))
            problems.push_back("the main ports' in-place pair is not mutual");
    }
    // Note ports are optional, so their absence is not logged; their presence is logged as
    // skipped.
    if (const auto* notes = static_cast<const clap_plugin_note_ports*>(instance.extension(CLAP_EXT_NOTE_PORTS)))
        if (notes->count && (notes->count(instance.plugin(), true) > 0 || notes->count(instance.plugin(), false) > 0))
            log.skip("ports-notes", "the plug-in has note ports (not checked here)");
    if (instance.extension("clap.no-such-extension") || instance.extension(""))
        problems.push_back("get_extension gives something for an unknown ID");
    log.expectNone("ports", problems,
                   std::to_string(instance.inputChannels()) + " in, " + std::to_string(instance.outputChannels()) +
                       " out on main ports at index 0; unknown extensions refused");
    // The shared checks get a factory or the options instead of the instance used above, so its
    // history does not reach them.
    const HostedFactory make = hostedFactory(options);
    checkHostedInstances(options, log, make);
    checkHostedConcurrent(options, log);
    checkHostedActivation(options, log, make);
}

// --- parameters ---------------------------------------------------------------------------

std::vector<std::string> descriptionProblems(const std::vector<clap_param_info>& infos)
{
    std::vector<std::string> problems;
    std::set<clap_id> ids;
    int bypasses = 0;
    for (const clap_param_info& info : infos) {
        const std::string who = named(info);
        if (info.id == CLAP_INVALID_ID)
            problems.push_back(who + ": the invalid ID");
        if (!ids.insert(info.id).second)
            problems.push_back(who + ": an ID given twice");
        if (nameOf(info).empty())
            problems.push_back("parameter " + std::to_string(info.id) + " has no name");
        if (!std::isfinite(info.min_value) || !std::isfinite(info.max_value) || info.min_value > info.max_value)
            problems.push_back(who + ": a range that is not finite or not ordered");
        // Written as a negation so that a NaN default, for which both comparisons are false, is
        // reported too.
        if (!(info.default_value >= info.min_value && info.default_value <= info.max_value))
            problems.push_back(who + ": the default lies outside the range");
        const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
        // A whole number equals its own floor: 0 to 3 passes, 0.5 to 3 does not.
        if (stepped && (info.min_value != std::floor(info.min_value) || info.max_value != std::floor(info.max_value)))
            problems.push_back(who + ": stepped with a range that is not whole numbers");
        if ((info.flags & CLAP_PARAM_IS_ENUM) && !stepped)
            problems.push_back(who + ": an enumeration that is not stepped");
        if (info.flags & CLAP_PARAM_IS_BYPASS) {
            ++bypasses;
            if (!stepped)
                problems.push_back(who + ": a bypass that is not stepped");
        }
        if ((info.flags & CLAP_PARAM_IS_READONLY) &&
            (info.flags & (CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE)))
            problems.push_back(who + ": read-only yet automatable or modulatable");
        // Read-only parameters are exempt, since a host cannot automate them anyway.
        if (!(info.flags & (CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_READONLY)))
            problems.push_back(who + ": not automatable (Qtractor lists only automatable parameters)");
        const std::string module(info.module, strnlen(info.module, CLAP_PATH_SIZE));
        // An empty path means no group and is accepted. "a/b" passes, while "/a", "a/" and "a//b"
        // each hold an empty group name.
        if (!module.empty() && (module.front() == '/' || module.back() == '/' || module.find("//") != std::string::npos))
            problems.push_back(who + ": a group path with a leading, trailing or double '/'");
    }
    if (bypasses > 1)
        problems.push_back(std::to_string(bypasses) + " bypass parameters");
    return problems;
}

// The values a text check visits: every step of a stepped parameter (up to 200), else eleven
// points across the range.
std::vector<double> probeValues(const clap_param_info& info)
{
    std::vector<double> values;
    if ((info.flags & CLAP_PARAM_IS_STEPPED) && info.max_value - info.min_value <= 200.0) {
        // A range of 0 to 3 gives 0, 1, 2 and 3. Whole numbers of this size are exact in a double,
        // so the sum reaches the maximum without rounding error.
        for (double v = info.min_value; v <= info.max_value; v += 1.0)
            values.push_back(v);
        return values;
    }
    // Both ends are included: for 20 to 20000 the points are 20, 2018, 4016 and so on up to 20000.
    // Stepped parameters with a range above 200 come here as well.
    for (int k = 0; k <= 10; ++k)
        values.push_back(info.min_value + (info.max_value - info.min_value) * k / 10.0);
    return values;
}

void checkClapParameters(const ValidationOptions& options, CheckLog& log)
{
    Loaded loaded(options);
    ClapInstance& instance = *loaded;
    // Everything below needs the extension, so the return also leaves out the shared parameter
    // checks at the end.
    if (!instance.params()) {
        log.skip("descriptions", "the plug-in has no params extension");
        return;
    }
    const std::vector<clap_param_info> infos = infosOf(instance);
    log.expectNone("descriptions", descriptionProblems(infos),
                   std::to_string(infos.size()) + " parameters with unique IDs, ordered ranges, defaults inside");

    std::vector<std::string> problems;
    // Has to run before the flushes below, while no event has yet reached the instance.
    for (const clap_param_info& info : infos)
        if (!sameValue(info, instance.value(info.id), info.default_value))
            problems.push_back(named(info) + " starts at " + std::to_string(instance.value(info.id)) +
                               ", not at its default " + std::to_string(info.default_value));
    log.expectNone("defaults", problems, "every parameter starts at its default");

    // Text both ways: a value's text, read back, gives a value with the same text.
    problems.clear();
    int texts = 0;
    const clap_plugin_params& params = *instance.params();
    for (const clap_param_info& info : infos) {
        for (double v : probeValues(info)) {
            const std::string text = instance.valueText(info.id, v);
            ++texts;
            if (text.empty()) {
                problems.push_back(named(info) + ": no text for " + std::to_string(v));
                continue;
            }
            // If the plug-in reports success without writing a value, NaN stays here, not a
            // leftover number whose text might match.
            double parsed = std::numeric_limits<double>::quiet_NaN();
            // Texts are compared, not values, because a text may round: 0.333 shown as "0.33"
            // reads back as 0.33, which is shown as "0.33" again and passes.
            if (!params.text_to_value(instance.plugin(), info.id, text.c_str(), &parsed))
                problems.push_back(named(info) + ": its own text \"" + text + "\" is not read back");
            else if (instance.valueText(info.id, parsed) != text)
                problems.push_back(named(info) + ": \"" + text + "\" reads back as \"" + instance.valueText(info.id, parsed) + "\"");
        }
        // Refusing the nonsense is fine, and so is reading it as some value within the range.
        // Starting from the default means that a success without a write is judged by the default.
        double untouched = info.default_value;
        if (params.text_to_value(instance.plugin(), info.id, "not a value at all", &untouched) &&
            !(untouched >= info.min_value && untouched <= info.max_value))
            problems.push_back(named(info) + ": nonsense read as a value outside the range");
        // Filled with characters other than zero, so a length of 4 proves that no terminator was
        // written. A plug-in that refuses so small a buffer passes.
        char tiny[4] = {'x', 'x', 'x', 'x'};
        if (params.value_to_text(instance.plugin(), info.id, info.max_value, tiny, sizeof tiny) &&
            strnlen(tiny, sizeof tiny) == sizeof tiny)
            problems.push_back(named(info) + ": a text not ended within a 4-byte buffer");
    }
    char text[64];
    if (params.value_to_text(instance.plugin(), CLAP_INVALID_ID, 0.0, text, sizeof text))
        problems.push_back("value_to_text answers for an unknown parameter ID");
    log.expectNone("texts", problems, std::to_string(texts) + " texts read back as the same text");

    // Flush while inactive (main thread) applies events; foreign event spaces and null
    // cookies behave as they should.
    problems.clear();
    const std::vector<Change> changes = settingsOf(infos);
    InputEvents foreign;
    for (const Change& c : changes) {
        clap_event_param_value event{};
        // Apart from the space ID this is an ordinary parameter event with a valid ID and value. A
        // plug-in that looks only at the type would apply it.
        event.header = {sizeof event, 0, 0xb33f, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = c.id;
        // In CLAP -1 is the wildcard, so the event addresses the parameter as a whole and no
        // single note, port, channel or key.
        event.note_id = event.port_index = event.channel = event.key = -1;
        event.value = c.value;
        foreign.addRaw(event.header);
    }
    // The foreign events go first, while every parameter should still be at its default; any
    // departure from it then shows that one was applied. After the real flush below the same
    // values would hide it.
    instance.flush(foreign);
    for (const clap_param_info& info : infos)
        if (!sameValue(info, instance.value(info.id), info.default_value))
            problems.push_back(named(info) + " changed by an event of another event space");
    flushChanges(instance, changes);
    for (const Change& c : changes)
        for (const clap_param_info& info : infos)
            if (info.id == c.id && !sameValue(info, instance.value(c.id), c.value))
                problems.push_back(named(info) + ": flush set " + std::to_string(c.value) + ", get_value gives " +
                                   std::to_string(instance.value(c.id)));
    // The same events through process give the same values.
    Loaded processed(options);
    // A second instance gets the same changes at frame 0 of a single 64-frame block. Its values
    // are compared with those the flush left in the first one, not with the requested numbers.
    renderClap(*processed, makeSignal(2, 64, kRate, options.seed), 64, changes);
    for (const clap_param_info& info : infos)
        if (!sameValue(info, processed->value(info.id), instance.value(info.id)))
            problems.push_back(named(info) + ": process and flush leave different values");
    noteMisuse(instance, problems);
    log.expectNone("flush", problems,
                   std::to_string(changes.size()) + " changes by flush read back, through process alike; another event space ignored");
    const HostedFactory make = hostedFactory(options);
    checkHostedReadBack(options, log, make);
    checkHostedExtremes(options, log, make);
}

// --- processing ---------------------------------------------------------------------------

void checkClapProcessing(const ValidationOptions& options, CheckLog& log)
{
    checkHostedProcessing(options, log, hostedFactory(options), true);

    // A block of 0 frames applies its events and writes nothing; a transport changes nothing
    // for an effect that does not follow tempo, and is never refused.
    std::vector<std::string> problems;
    Loaded empty(options);
    const std::vector<clap_param_info> infos = infosOf(*empty);
    empty->activate(kRate, 1, 512);
    empty->startProcessing();
    InputEvents events;
    // These events carry the cookie, unlike those built from Change. That is valid because the
    // descriptions were read from this very instance.
    for (const clap_param_info& info : infos)
        if (settable(info))
            events.addValue(0, info.id, otherValue(info), info.cookie);
    AudioBlock in = makeSignal(2, 16, kRate, options.seed);
    // The output is filled with 7 as a marker, so that any write, even of silence, can be seen.
    AudioBlock out(empty->outputChannels(), 16, 7.0f);
    if (empty->process(in.pointers(), out.pointers(), 0, events) == CLAP_PROCESS_ERROR)
        problems.push_back("a block of 0 frames returned an error");
    // Looking at the first frame of each channel is enough to catch a plug-in that processes at
    // least one frame regardless of the count.
    for (int c = 0; c < out.channels(); ++c)
        if (out.channel(c)[0] != 7.0f)
            problems.push_back("a block of 0 frames wrote output");
    // The values are read before the next process call, so only the 0-frame block can have set
    // them.
    for (const clap_param_info& info : infos)
        if (settable(info) && !sameValue(info, empty->value(info.id), otherValue(info)))
            problems.push_back(named(info) + ": a block of 0 frames did not apply its event");
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
                      CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    InputEvents nothing;
    // The transport arrives twice, as an event at time 0 and as the transport argument of process,
    // since CLAP lets a host use both ways.
    nothing.addRaw(transport.header);
    if (empty->process(in.pointers(), out.pointers(), 16, nothing, &transport) == CLAP_PROCESS_ERROR)
        problems.push_back("a block with a transport (and a transport event) returned an error");
    for (const std::string& fault : empty->outputEvents().faults())
        problems.push_back("the plug-in pushed " + fault);
    empty->deactivate();
    noteMisuse(*empty, problems);
    log.expectNone("events", problems, "0-frame blocks apply their events and write nothing; a transport is taken");
}

// --- state --------------------------------------------------------------------------------

// What CLAP's state streams add to the shared state checks: a state read and written in
// pieces, the same bytes saved twice, and params.rescan after a load that changed values.
void checkClapState(const ValidationOptions& options, CheckLog& log)
{
    Loaded source(options);
    if (!source->state()) {
        // Each check is skipped by name, so the log still lists them all; the shared state checks
        // are not run.
        for (const char* check : {"streams", "round-trip", "twice", "bad-states"})
            log.skip(check, "the plug-in has no state extension (hosts then keep no settings)");
        return;
    }
    // Moves the settings away from their defaults first. Otherwise the load into a fresh instance
    // would change nothing, and no rescan could be expected from it.
    flushChanges(*source, settingsOf(infosOf(*source)));
    const std::vector<std::uint8_t> state = source->saveState();

    Loaded fresh(options);
    std::vector<std::string> problems;
    // Counted before the load, so that requests made while the instance was being created are not
    // taken for an answer to it.
    const int rescans = fresh->requests().rescanValues.load();
    // A state of 40 bytes would arrive as 17, 17 and 6. A plug-in that takes its first read for
    // the whole state fails here, although one large read would have worked.
    if (!fresh->loadState(state, 17))
        problems.push_back("a fresh instance refused the saved state, read 17 bytes at a time");
    if (fresh->requests().rescanValues.load() == rescans)
        problems.push_back("no params.rescan(VALUES) after a load that changed values (hosts show stale values)");
    // Compares with the bytes the source instance wrote in its plain save, so this covers both the
    // loaded values and a writer that must continue after a partial write.
    if (fresh->saveState(23) != state)
        problems.push_back("the fresh instance saves other bytes (written 23 bytes at a time)");
    // Catches bytes that do not come from the settings, such as a time or uninitialised padding.
    if (fresh->saveState() != fresh->saveState())
        problems.push_back("two saves in a row differ");
    noteMisuse(*fresh, problems);
    log.expectNone("streams", problems,
                   std::to_string(state.size()) + " bytes read 17 and written 23 at a time, params.rescan after the load");
    checkHostedState(options, log, hostedFactory(options));
}

// --- realtime, editor, concurrency, bad audio: the checks every format takes ---------------

void checkClapRealtime(const ValidationOptions& options, CheckLog& log)
{
    checkHostedRealtime(options, log, hostedFactory(options), 0);
}

void checkClapEditor(const ValidationOptions& options, CheckLog& log) { checkHostedEditor(options, log, hostedFactory(options)); }

void checkClapConcurrency(const ValidationOptions& options, CheckLog& log)
{
    checkHostedValuesWhileProcessing(options, log, hostedFactory(options));
}

void checkClapBadAudio(const ValidationOptions& options, CheckLog& log)
{
    // Each call renders on a new instance with its start settings, so NaN or infinities left in
    // one instance's filters or delays cannot reach the next render.
    checkHostedBadAudio(options, log, [&](const AudioBlock& input) {
        Loaded loaded(options);
        return renderClap(*loaded, input, 512);
    });
}

}  // namespace

std::span<const CheckGroup> clapCheckGroups()
{
    // Static because the returned span only refers to the array, which must outlive the call.
    static constexpr CheckGroup kGroups[] = {
        {1, "module", checkClapModule},         {2, "lifecycle", checkClapLifecycle},
        {3, "parameters", checkClapParameters}, {4, "processing", checkClapProcessing},
        {5, "state", checkClapState},           {6, "editor", checkClapEditor},
        {7, "realtime", checkClapRealtime},     {8, "concurrency", checkClapConcurrency},
        {9, "bad-audio", checkClapBadAudio},
    };
    return kGroups;
}
