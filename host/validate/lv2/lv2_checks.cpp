/*
 * Checks an LV2 plug-in from two sides: the data in its bundle, read through lilv in a separate
 * world, and the running plug-in behind the HostedPlugin interface. BundleData holds the first
 * side, and the bundle, library and preset checks compare it with what the binary and the applied
 * programs really do. The remaining checks mostly hand a factory of fresh instances to the checks
 * shared by all formats, adjusted where the data declares a feature. Each group reads what it
 * needs for itself, so no group relies on another having run. The table at the end gives the
 * groups their numbers and names.
 */
#include "host/validate/lv2/lv2_checks.h"

#include "host/formats/lv2/lilv_text.h"
#include "host/formats/lv2/lv2_plugin.h"
#include "host/formats/lv2/lv2_port_value.h"
#include "host/formats/lv2/lv2_urid_map.h"
#include "host/support/host_error.h"
#include "host/validate/hosted_checks.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using lilv_text::consume;
using lilv_text::text;

// Gives the first row with this name, or an empty string when there is none.
std::string rowOf(Lv2Plugin& plugin, const std::string& key)
{
    for (const auto& [name, value] : plugin.identityRows())
        if (name == key)
            return value;
    return {};
}

// The three numbers stay NaN where the data gives no value, so they must be tested with isnan
// before they are compared.
struct PortData {
    std::string symbol, name;
    bool input = false, audio = false, control = false, integer = false, toggled = false;
    float minimum = NAN, maximum = NAN, start = NAN;
};

// The plug-in's bundle as a host reads it, beside the back end's own reading: its ports,
// features and presets, in a world of our own.
class BundleData {
public:
    explicit BundleData(const ValidationOptions& options) : world(lilv_world_new())
    {
        // This instance lives for the constructor alone. It tells which URI and bundle the back
        // end settled on, so that both readings are of the same plug-in.
        Lv2Plugin hosted(options.plugin.string());
        uri = rowOf(hosted, "URI");
        LilvNode* bundle = lilv_new_uri(world, rowOf(hosted, "bundle").c_str());
        // Just this one bundle is loaded, not all that is installed, so the data cannot come from
        // another copy of the plug-in.
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        plugin = lilv_text::pluginByUri(world, uri);
        if (!plugin)
            failPlugin(uri + ": the bundle's data, read again, has no such plug-in");
        library = lilv_text::filePath(lilv_plugin_get_library_uri(plugin));
        // Comes last, as it needs the plug-in found above.
        readPorts();
    }
    // The world owns the plug-in that the member points to, so that pointer ends with it. Copying
    // is ruled out below because two copies would free the same world.
    ~BundleData() { lilv_world_free(world); }
    BundleData(const BundleData&) = delete;
    BundleData& operator=(const BundleData&) = delete;

    // True for a required feature as well as an optional one, as lilv looks at both.
    bool hasFeature(const char* feature) const
    {
        LilvNode* node = lilv_new_uri(world, feature);
        const bool has = lilv_plugin_has_feature(plugin, node);
        lilv_node_free(node);
        return has;
    }

    std::vector<std::string> extensionData() const
    {
        std::vector<std::string> uris;
        LilvNodes* nodes = lilv_plugin_get_extension_data(plugin);
        LILV_FOREACH (nodes, it, nodes)
            uris.push_back(text(lilv_nodes_get(nodes, it)));
        lilv_nodes_free(nodes);
        return uris;
    }

    // Outputs and audio ports are passed over even when the symbol matches. The pointer leads into
    // ports and is null when no control input has that symbol.
    const PortData* control(const std::string& symbol) const
    {
        for (const PortData& port : ports)
            if (port.control && port.input && port.symbol == symbol)
                return &port;
        return nullptr;
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    std::string uri, library;
    std::vector<PortData> ports;

private:
    // property chooses the question: true asks for a port property such as integer or toggled,
    // false for a class such as InputPort.
    bool is(const LilvPort* port, const char* what, bool property) const
    {
        LilvNode* node = lilv_new_uri(world, what);
        const bool yes = property ? lilv_port_has_property(plugin, port, node) : lilv_port_is_a(plugin, port, node);
        lilv_node_free(node);
        return yes;
    }

    void readPorts()
    {
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        // lilv fills one entry for each port, in index order, and puts NaN where a port has no
        // such value. The arrays must therefore be as long as the port count.
        std::vector<float> minimum(count), maximum(count), start(count);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), start.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            PortData data;
            data.symbol = text(lilv_port_get_symbol(plugin, port));
            // lilv hands the name over as a node the caller must free, but keeps the symbol's node
            // itself. Hence consume here and text for the symbol.
            data.name = consume(lilv_port_get_name(plugin, port));
            data.input = is(port, LV2_CORE__InputPort, false);
            data.audio = is(port, LV2_CORE__AudioPort, false);
            data.control = is(port, LV2_CORE__ControlPort, false);
            data.integer = is(port, LV2_CORE__integer, true);
            data.toggled = is(port, LV2_CORE__toggled, true);
            data.minimum = minimum[i];
            data.maximum = maximum[i];
            data.start = start[i];
            ports.push_back(std::move(data));
        }
    }
};

// --- bundle -------------------------------------------------------------------------------

bool isIdentifier(const std::string& symbol)
{
    // Accepts gain_1, refuses 1gain and the empty symbol. The cast matters because the character
    // functions are undefined for negative char values.
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0])))
        return false;
    for (char c : symbol)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Returns the plain defects for the caller to record, while departures go straight into findings.
// A caller has to use both to get the whole verdict.
std::vector<std::string> portProblems(const BundleData& data, Findings& findings)
{
    std::vector<std::string> problems;
    std::set<std::string> symbols;
    for (const PortData& port : data.ports) {
        const std::string who = "port " + port.symbol;
        if (!isIdentifier(port.symbol))
            problems.push_back("the port symbol \"" + port.symbol + "\" is not a C identifier");
        if (!symbols.insert(port.symbol).second)
            problems.push_back(who + ": the symbol is given twice");
        if (port.name.empty())
            problems.push_back(who + " has no name");
        // Ranges and defaults are looked at for control inputs alone; the symbol and name rules
        // above hold for all ports.
        if (!port.control || !port.input)
            continue;
        // Leaves the port here, since every comparison with NaN is false and the test below would
        // report a wrong order on top of the missing range.
        if (std::isnan(port.minimum) || std::isnan(port.maximum)) {
            findings.departure(kStrictFrom, who + ": no range (hosts guess one)");
            continue;
        }
        // Equal ends are a problem too: 0 to 0 leaves nothing to set.
        if (!(port.minimum < port.maximum))
            problems.push_back(who + ": the minimum is not below the maximum");
        // A missing default is no problem; one that is given must lie within the ends, both
        // included.
        if (!std::isnan(port.start) && !(port.start >= port.minimum && port.start <= port.maximum))
            problems.push_back(who + ": the default lies outside the range");
        // An integer port from 0 to 10.5 is a departure, since its upper end can never be reached.
        if ((port.integer || port.toggled) &&
            (port.minimum != std::floor(port.minimum) || port.maximum != std::floor(port.maximum)))
            findings.departure(kStrictFrom, who + ": whole-numbered, with a range that is not whole numbers");
    }
    return problems;
}

using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);

// The library's descriptors against the data: the URI it is described by, the functions a
// host calls without asking, and the interfaces the data says it gives.
void checkLibrary(const BundleData& data, const ValidationOptions& options, CheckLog& log)
{
    // RTLD_NOW resolves all symbols at once, so a missing one fails here with a message and not at
    // a later call. RTLD_LOCAL keeps the library's names from serving other libraries.
    void* library = dlopen(data.library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        log.fail("library", std::string("the binary the data names cannot be loaded: ") + dlerror());
        return;
    }
    auto entry = reinterpret_cast<DescriptorFunction>(dlsym(library, "lv2_descriptor"));
    if (!entry) {
        // lv2_lib_descriptor is the other entry point LV2 allows, so a library with that one alone
        // is skipped, not failed.
        if (dlsym(library, "lv2_lib_descriptor"))
            log.skip("library", "the library describes its plug-ins through lv2_lib_descriptor only");
        else
            log.fail("library", "the library exports no lv2_descriptor");
        return;
    }
    std::vector<std::string> problems;
    std::set<std::string> uris;
    const LV2_Descriptor* ours = nullptr;
    std::uint32_t count = 0;
    // LV2 numbers the descriptors from 0 and ends them with a null. The limit of 4096 stops the
    // loop for a library that never returns one.
    for (; count < 4096; ++count) {
        const LV2_Descriptor* d = entry(count);
        if (!d)
            break;
        if (!d->URI) {
            problems.push_back("descriptor " + std::to_string(count) + " has no URI");
            continue;
        }
        if (!uris.insert(d->URI).second)
            problems.push_back(std::string("the library describes ") + d->URI + " twice");
        if (data.uri == d->URI)
            ours = d;
    }
    // Logged and left at once, as all that follows reads through this descriptor.
    if (!ours) {
        problems.push_back("the library describes no plug-in " + data.uri + " (the data's URI)");
        log.expectNone("library", problems);
        return;
    }
    if (!ours->instantiate || !ours->connect_port || !ours->run || !ours->cleanup)
        problems.push_back("instantiate, connect_port, run or cleanup is null");
    Findings findings(options.strictness);
    // First direction: whatever the data promises must be there when asked for by its URI. A
    // descriptor with no extension_data function gives nothing, so each promised interface is then
    // a problem.
    for (const std::string& interface : data.extensionData())
        if (!ours->extension_data || !ours->extension_data(interface.c_str()))
            problems.push_back("the data names the interface " + interface + ", the library gives none");
    const std::vector<std::string> named = data.extensionData();
    // The other direction, for three interfaces a host commonly looks for: given by the library
    // but not named in the data is a departure, not a defect.
    for (const char* interface : {LV2_STATE__interface, LV2_WORKER__interface, LV2_OPTIONS__interface})
        if (ours->extension_data && ours->extension_data(interface) &&
            std::find(named.begin(), named.end(), interface) == named.end())
            findings.departure(kStrictFrom, std::string("the library gives ") + interface +
                                                ", the data does not name it (hosts may not look for it)");
    for (const std::string& p : problems)
        findings.defect(p);
    log.judge("library", findings,
              std::to_string(count) + " descriptor(s), " + data.uri + " among them; the data's interfaces given");
}

void checkLv2Bundle(const ValidationOptions& options, CheckLog& log)
{
    // The pass is logged after the constructor has returned, so it stands for a plug-in that
    // really loaded.
    Lv2Plugin hosted(options.plugin.string());
    log.pass("load", rowOf(hosted, "URI") + ": " + std::to_string(hosted.numInputs()) + " in, " +
                         std::to_string(hosted.numOutputs()) + " out, " + std::to_string(hosted.numParameters()) +
                         " control inputs");
    const BundleData data(options);
    checkLibrary(data, options, log);
    Findings findings(options.strictness);
    // portProblems adds its departures to these same findings while it runs, so defects and
    // departures are judged together below.
    for (const std::string& p : portProblems(data, findings))
        findings.defect(p);
    log.judge("ports", findings,
              std::to_string(data.ports.size()) + " ports with unique symbols; ranges ordered, defaults inside");
}

// --- lifecycle, parameters, processing: the checks every format takes ----------------------

void checkLv2Lifecycle(const ValidationOptions& options, CheckLog& log)
{
    const HostedFactory make = hostedFactory(options);
    checkHostedInstances(options, log, make);
    checkHostedConcurrent(options, log);
    checkHostedActivation(options, log, make);
}

void checkLv2Parameters(const ValidationOptions& options, CheckLog& log)
{
    const HostedFactory make = hostedFactory(options);
    checkHostedReadBack(options, log, make);
    checkHostedExtremes(options, log, make);
}

void checkLv2Processing(const ValidationOptions& options, CheckLog& log)
{
    const BundleData data(options);
    // The last argument is false when the plug-in declares inPlaceBroken, by which LV2 lets it say
    // that input and output must not share a buffer.
    checkHostedProcessing(options, log, hostedFactory(options), !data.hasFeature(LV2_CORE__inPlaceBroken));
}

// --- presets ------------------------------------------------------------------------------

struct PresetRead {
    // The preset's URI stands in where it has no label, so this is not empty for a preset without
    // one.
    std::string label;
    std::map<std::string, float> values;
};

// Each preset as the host's state path reads it: every value for a control input by its
// symbol, of a type a host applies, within the port's range.
std::vector<PresetRead> readPresets(const BundleData& data, Findings& findings)
{
    // One map serves both lilv's reading of the state and the reading of port values. The type
    // numbers passed to the callback mean something only in the map that gave them out.
    UridMap urids;
    const Lv2PortValue portValues(urids);
    std::vector<PresetRead> read;
    LilvNode* presetClass = lilv_new_uri(data.world, LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related(data.plugin, presetClass);
    lilv_node_free(presetClass);
    const bool hasState = [&] {
        const std::vector<std::string> interfaces = data.extensionData();
        return std::find(interfaces.begin(), interfaces.end(), LV2_STATE__interface) != interfaces.end();
    }();
    LILV_FOREACH (nodes, it, related) {
        const LilvNode* preset = lilv_nodes_get(related, it);
        const std::string uri = text(preset);
        // A bundle may name its presets and keep their contents in files of their own, which lilv
        // reads on request. Without this step the state could lack its values.
        lilv_world_load_resource(data.world, preset);
        LilvState* state = lilv_state_new_from_world(data.world, &urids.map, preset);
        if (!state) {
            findings.defect("the preset " + uri + " cannot be read as a state");
            continue;
        }
        PresetRead preset_read;
        const char* label = lilv_state_get_label(state);
        // The label belongs to the state and is copied here, before the state is freed.
        preset_read.label = label && *label ? label : uri;
        if (!label || !*label)
            findings.departure(kStrictFrom, "the preset " + uri + " has no label (hosts list its URI)");
        // lilv takes a plain function and one pointer, so the callback cannot capture. This
        // carries what it needs, and its pointers hold because the restore finishes before they go
        // out of scope.
        struct Sink {
            const BundleData* data;
            const Lv2PortValue* values;
            PresetRead* preset;
            Findings* findings;
        } sink{&data, &portValues, &preset_read, &findings};
        // With no instance given, lilv passes the port values to the callback and restores nothing
        // else, so no plug-in has to run for this.
        lilv_state_restore(
            state, nullptr,
            [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
                auto* s = static_cast<Sink*>(user);
                const std::string who = "the preset \"" + s->preset->label + "\": port " + symbol;
                const PortData* port = s->data->control(symbol);
                if (!port) {
                    s->findings->defect(who + " is no control input of the plug-in");
                    return;
                }
                const std::optional<float> read = s->values->read(value, size, type);
                if (!read) {
                    s->findings->defect(who + ": a value that is not a number");
                    return;
                }
                const float v = *read;
                // Written as a negated test so that a NaN is reported as well. The value is still
                // kept afterwards, and the apply check can compare it.
                if (!(v >= port->minimum && v <= port->maximum))
                    s->findings->defect(who + ": " + floatText(v) + " lies outside its range");
                s->preset->values[symbol] = v;
            },
            &sink, 0, nullptr);
        // Properties can be restored through the state interface alone, so a preset that has them
        // needs the plug-in to name it.
        if (lilv_state_get_num_properties(state) > 0 && !hasState)
            findings.defect("the preset \"" + preset_read.label + "\" keeps properties, yet the plug-in names no state interface");
        lilv_state_free(state);
        read.push_back(std::move(preset_read));
    }
    lilv_nodes_free(related);
    return read;
}

void checkLv2Presets(const ValidationOptions& options, CheckLog& log)
{
    const BundleData data(options);
    Findings findings(options.strictness);
    const std::vector<PresetRead> presets = readPresets(data, findings);
    if (presets.empty()) {
        log.skip("data", "the plug-in has no presets");
        return;
    }
    log.judge("data", findings,
              std::to_string(presets.size()) + " presets read as states: known ports, numbers within range");

    // Each applied as a host's preset menu applies it: the ports take its values and the
    // plug-in plays them.
    std::vector<std::string> problems;
    const HostedFactory make = hostedFactory(options);
    // Serves for the number of programs; the presets are applied to instances of their own.
    std::unique_ptr<HostedPlugin> probe = make();
    for (int program = 0; program < probe->numPrograms(); ++program) {
        // A fresh instance for each program, so that values left by the preset before cannot hide
        // one that was not applied.
        std::unique_ptr<HostedPlugin> plugin = make();
        plugin->selectProgram(program);
        const std::string label = plugin->programListName(program);
        for (const PresetRead& preset : presets) {
            // Presets and programs are matched by label, as the two lists need not share an order.
            // A program with no match still has its output checked.
            if (preset.label != label)
                continue;
            for (int i = 0; i < plugin->numParameters(); ++i) {
                const auto value = preset.values.find(plugin->parameterSymbol(i));
                // Compared exactly, since the float from the preset should reach the port
                // unchanged. Ports the preset does not mention are passed over.
                if (value != preset.values.end() && plugin->nativeValue(i) != value->second)
                    problems.push_back("\"" + label + "\": port " + value->first + " holds " +
                                       floatText(static_cast<float>(plugin->nativeValue(i))) + ", not " +
                                       floatText(value->second));
            }
        }
        const AudioBlock output = renderHosted(*plugin, hostedSignal(*plugin, 8192, options.seed), 8192, 512);
        if (const std::string bad = firstNonFinite(output); !bad.empty())
            problems.push_back("\"" + label + "\": output not written or not finite at " + bad);
    }
    log.expectNone("apply", problems,
                   std::to_string(probe->numPrograms()) + " presets applied: the ports hold their values, the output is finite");
}

// --- programs, state, editor, realtime, concurrency and bad audio ----------------------------

// The presets as the host's program list: select each, names.
void checkLv2Programs(const ValidationOptions& options, CheckLog& log)
{
    checkHostedPrograms(options, log, hostedFactory(options));
}

void checkLv2State(const ValidationOptions& options, CheckLog& log) { checkHostedState(options, log, hostedFactory(options)); }

void checkLv2Editor(const ValidationOptions& options, CheckLog& log) { checkHostedEditor(options, log, hostedFactory(options)); }

void checkLv2Realtime(const ValidationOptions& options, CheckLog& log)
{
    const BundleData data(options);
    // A plug-in that says it is hard real-time capable is held to it at every strictness.
    const int failFrom = data.hasFeature(LV2_CORE__hardRTCapable) ? 0 : kRealtimeFailsFrom;
    checkHostedRealtime(options, log, hostedFactory(options), failFrom);
}

void checkLv2Concurrency(const ValidationOptions& options, CheckLog& log)
{
    checkHostedValuesWhileProcessing(options, log, hostedFactory(options));
}

void checkLv2BadAudio(const ValidationOptions& options, CheckLog& log)
{
    const HostedFactory make = hostedFactory(options);
    // The shared check supplies the signals; this function renders each through the factory, so
    // the check itself needs to know nothing about LV2.
    checkHostedBadAudio(options, log, [&](const AudioBlock& stereo) { return renderFreshHosted(make, stereo); });
}

}  // namespace

std::span<const CheckGroup> lv2CheckGroups()
{
    // Static, because the returned span merely points at the table and would otherwise outlive it.
    static constexpr CheckGroup kGroups[] = {
        {1, "bundle", checkLv2Bundle},          {2, "lifecycle", checkLv2Lifecycle},
        {3, "parameters", checkLv2Parameters},  {4, "processing", checkLv2Processing},
        {5, "programs", checkLv2Programs},      {6, "presets", checkLv2Presets},
        {7, "state", checkLv2State},            {8, "editor", checkLv2Editor},
        {9, "realtime", checkLv2Realtime},      {10, "concurrency", checkLv2Concurrency},
        {11, "bad-audio", checkLv2BadAudio},
    };
    return kGroups;
}
