/*
 * Runs one LV2 plug-in, read through lilv, behind the host's plug-in interface. Construction finds
 * the bundle, refuses what the host cannot serve and reads ports and presets; prepare creates the
 * instance and connects its ports, startProcessing activates it, and process runs it block by
 * block. The state they share is portValues, one float per port, whose addresses the instance
 * holds: parameter setters, presets, saved states and the editor write there, and the next run
 * reads it. Saving or loading a state needs prepare first, while a preset may be chosen earlier
 * and has its properties kept until then. Steps in which lilv parses text run with standard error
 * captured, so that its complaints become one error message.
 */
#include "host/formats/lv2/lv2_plugin.h"

#include "host/formats/lv2/lilv_text.h"
#include "host/formats/lv2/lv2_host_features.h"
#include "host/formats/lv2/lv2_port_value.h"
#include "host/formats/lv2/lv2_ui_host.h"
#include "host/formats/lv2/lv2_urid_map.h"
#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "host/support/shared_library.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace {

using lilv_text::consume;
using lilv_text::filePath;
using lilv_text::pluginByUri;
using lilv_text::text;

// A port's float in the fewest digits that give it back.
std::string number(float value)
{
    // The shortest form is sought for a float, so 0.1f gives "0.1"; widened to double first it
    // would give 0.10000000149011612. No float's shortest form comes near 64 characters, so the
    // result's error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating NUL, so the string is built from the range it reports.
    return std::string(buffer, result.ptr);
}

// lilv and serd tell of a broken bundle on standard error, in several lines of their own
// ("error: FILE:LINE:COL: bad verb", "lilv_world_load_file(): error: ..."). While lilv reads,
// standard error goes to a file instead, and the first fault becomes part of our one line.
class CapturedErrors {
public:
    // The redirection works on the descriptor and so holds for the whole process: what other
    // threads write to standard error meanwhile lands in the file too, and is not passed on
    // afterwards.
    CapturedErrors()
    {
        // Text still buffered from before belongs to the real standard error; unflushed, it would
        // come out in the file and could be taken for a fault of this step.
        std::fflush(stderr);
        file = std::tmpfile();
        // The duplicate is the way back to the real standard error. A negative value means that
        // nothing is redirected, which is what restore goes by.
        saved = file ? dup(STDERR_FILENO) : -1;
        if (saved >= 0)
            dup2(fileno(file), STDERR_FILENO);
    }
    ~CapturedErrors() { restore(); }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;

    // The first fault told about a file under `folder` (any fault when it is empty), shown
    // relative to it: "manifest.ttl:47:7: bad verb". Serd's lines come first, as they say
    // where; lilv's only repeat that a file failed.
    std::string firstFault(const std::string& folder)
    {
        // Standard error has to be put back before the file is rewound: the redirected descriptor
        // shares the file's position, so later messages would be written over the ones being read.
        restore();
        std::string parserFault, otherFault;
        char line[1024];
        std::rewind(file);
        while (std::fgets(line, sizeof line, file)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // Lines without "error: " are passed over, and so are faults that do not name the
            // folder, such as those of other bundles on the path.
            const std::size_t error = text.find("error: ");
            if (error == std::string::npos || (!folder.empty() && text.find(folder) == std::string::npos))
                continue;
            // A line that begins with "error: " is the parser's own and gives a position; with the
            // words further in it is lilv's. The first of each kind is kept, and the seven
            // characters of "error: " are cut off with what precedes them.
            std::string& kept = error == 0 ? parserFault : otherFault;
            if (kept.empty())
                kept = text.substr(error + 7);
        }
        std::string fault = parserFault.empty() ? otherFault : parserFault;
        // With the folder "/p/x.lv2/", the fault "/p/x.lv2/manifest.ttl:47:7: bad verb" becomes
        // "manifest.ttl:47:7: bad verb". The loop removes each occurrence, as a message may name
        // the folder more than once; an empty folder must skip it, since an empty string is found
        // everywhere and the loop would not end.
        for (std::size_t at; !folder.empty() && (at = fault.find(folder)) != std::string::npos;)
            fault.erase(at, folder.size());
        return fault;
    }

private:
    // May run twice, from firstFault and again from the destructor; the reset of `saved` makes the
    // second call do nothing, so a descriptor number reused in between is not closed by mistake.
    void restore()
    {
        if (saved < 0)
            return;
        // Pushes buffered messages into the file while the descriptor still leads there, so that
        // firstFault finds them.
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }

    std::FILE* file = nullptr;
    int saved = -1;
};

}  // namespace

// Holds everything that belongs to lilv and to the instance. Ports and presets are filled in once,
// during construction, and keep their size afterwards: the instance holds addresses into
// portValues and the atom buffers, and parameter and program numbers are positions in these
// vectors.
struct Lv2Plugin::World {
    // A control input, shown to the host as a parameter. The parameter's number is its position in
    // `controls`, not its port index: with audio on ports 0 and 1, a control output on 2 and a
    // control input on 3, parameter 0 is port 3.
    struct Control {
        std::uint32_t port = 0;
        std::string symbol, name, unit;
        double minimum = 0.0, maximum = 1.0;
        std::vector<std::pair<float, std::string>> scalePoints;
    };
    struct Preset {
        std::string uri, label;
    };
    // An atom sequence port: the host's sequence for an input stays empty; an output's
    // buffer is handed over whole before each run.
    struct AtomPort {
        std::uint32_t port = 0;
        bool input = false;
        // Made of 64-bit words because LV2 atoms must start on an 8-byte boundary, which a vector
        // of bytes would not promise by its type.
        std::vector<std::uint64_t> buffer = std::vector<std::uint64_t>(Lv2HostFeatures::kSequenceBytes / 8);
    };

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::string bundleFolder;  // the plug-in's bundle, ending in '/'; empty until it is found
    LilvInstance* instance = nullptr;
    bool active = false;
    // Must be declared before hostFeatures, which is constructed from it; members are initialised
    // in the order they are declared.
    UridMap urids;
    Lv2HostFeatures hostFeatures{urids};
    std::vector<AtomPort> atomPorts;
    LV2_URID sequenceType = 0, chunkType = 0;
    std::vector<std::uint32_t> audioInputs, audioOutputs;
    std::vector<Control> controls;
    std::vector<Preset> presets;
    // One float per port: the control inputs' values, the control outputs' landing place.
    std::vector<float> portValues;
    // A preset with properties chosen before the instance exists, for the instance once it does.
    LilvState* pendingPreset = nullptr;

    // Tears down in the reverse order of use: the kept preset and the instance go before the lilv
    // world they came from, an active instance is deactivated before it is freed, as LV2 demands,
    // and the worker is detached while the plug-in's handle is still valid.
    ~World()
    {
        lilv_state_free(pendingPreset);
        if (instance) {
            if (active)
                lilv_instance_deactivate(instance);
            hostFeatures.worker().detach();
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    LilvNode* uri(const char* s) { return lilv_new_uri(world, s); }

    // What a plug-in's state restore is given: the URID map and the worker, as it may schedule
    // work from restore (loading a file the state names), answered before the next run.
    std::array<const LV2_Feature*, 3> stateFeatures()
    {
        // The closing null pointer ends the list, as LV2 feature lists carry no count.
        return {&urids.feature, hostFeatures.worker().scheduleFeature(), nullptr};
    }

    // A state's properties to the instance; its port values are set by the caller.
    void restoreProperties(const LilvState* state)
    {
        // The feature array is a temporary that lives until the end of this full expression, which
        // covers the call; a pointer to it must not be kept in a variable for later.
        lilv_state_restore(state, instance, nullptr, nullptr, 0, stateFeatures().data());
    }

    // Runs a step that has lilv read the bundle: a fault lilv reports in the plug-in's bundle
    // is a plug-in problem of one line; faults in other bundles on the LV2 path are no
    // concern of this plug-in, unless it was not found at all.
    void reading(const std::string& name, const std::function<void()>& action)
    {
        // Captures for the length of the action. firstFault gives standard error back on the
        // normal path and for a HostError; for other exceptions the destructor does.
        CapturedErrors captured;
        try {
            action();
        } catch (const HostError& failure) {
            // The folder is looked up after the action has run, since find sets it on the way. If
            // find fails before that it is still empty, and the first fault from anywhere is added
            // to the message.
            const std::string fault = captured.firstFault(bundleFolder);
            if (fault.empty())
                throw;
            throw HostError(failure.status(), std::string(failure.what()) + " (" + fault + ")");
        }
        // An action that succeeded still fails here if lilv complained about the plug-in's own
        // bundle: lilv carries on after a syntax error, and the plug-in would be missing whatever
        // followed it.
        if (const std::string fault = captured.firstFault(bundleFolder); !fault.empty())
            failPlugin(name + ": the bundle cannot be read (" + fault + ")");
    }

    // The library stays mapped after lilv closes it, as VST 2 libraries stay: a C++ runtime
    // linked into a plug-in keeps memory of its own that unloading would strand.
    void keepMapped()
    {
        // Called once lilv has loaded the library. Opening the same file again with RTLD_NODELETE
        // marks the copy already mapped, so lilv's later dlclose leaves it in place; the handle is
        // not needed for that and is dropped.
        const std::string path = filePath(lilv_plugin_get_library_uri(plugin));
        if (!path.empty())
            dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }

    bool portIs(const LilvPort* port, const char* classUri)
    {
        LilvNode* node = uri(classUri);
        const bool is = lilv_port_is_a(plugin, port, node);
        lilv_node_free(node);
        return is;
    }

    // Takes either a plug-in URI or a bundle folder: a name with "://" in it or "urn:" in front is
    // a URI, anything else a path. Sets `plugin` and `bundleFolder`, on which the other reading
    // steps and the filtering of faults depend.
    void find(const std::string& name)
    {
        if (name.find("://") == std::string::npos && !name.starts_with("urn:")) {
            // A bundle folder: that bundle alone.
            std::error_code error;
            const std::filesystem::path folder = std::filesystem::absolute(name, error);
            if (error || !std::filesystem::is_regular_file(folder / "manifest.ttl", error))
                failPlugin(name + ": not an LV2 bundle (no manifest.ttl)");
            loadVocabularies({});
            // Set before the bundle is loaded, so that a fault found while loading is recognised
            // as this plug-in's. The slash at the end is part of how lilv names a bundle, and the
            // comparison of bundle URIs below relies on it.
            bundleFolder = folder.string() + "/";
            LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundleFolder.c_str());
            lilv_world_load_bundle(world, bundle);
            const LilvPlugins* all = lilv_world_get_all_plugins(world);
            LILV_FOREACH (plugins, it, all) {
                const LilvPlugin* candidate = lilv_plugins_get(all, it);
                // The world also holds the vocabulary bundles, so the plug-in is picked by its
                // bundle. Where a bundle describes several, the first that lilv lists is taken;
                // the others can be reached by URI.
                if (lilv_node_equals(lilv_plugin_get_bundle_uri(candidate), bundle)) {
                    plugin = candidate;
                    break;
                }
            }
            lilv_node_free(bundle);
            if (!plugin)
                failPlugin(name + ": the bundle describes no plug-in");
        } else {
            const std::vector<std::filesystem::path> path = lv2Path();
            std::string joined;
            for (const auto& folder : path) {
                if (!joined.empty())
                    joined += ':';
                joined += folder.string();
            }
            LilvNode* option = lilv_new_string(world, joined.c_str());
            // The option has to be set before lilv_world_load_all, which is where the path is
            // read. The folders come from lv2Path, so lilv gets absolute ones.
            lilv_world_set_option(world, LILV_OPTION_LV2_PATH, option);
            lilv_node_free(option);
            lilv_world_load_all(world);
            loadVocabularies(path);
            plugin = pluginByUri(world, name);
            if (!plugin)
                failPlugin(name + ": no LV2 plug-in with this URI on the LV2 path (LV2_PATH)");
            bundleFolder = filePath(lilv_plugin_get_bundle_uri(plugin));
        }
    }

    // The folders of the LV2 path (LV2_PATH, else the usual ones), each made absolute: lilv
    // takes a relative folder for a URI and fails on it.
    static std::vector<std::filesystem::path> lv2Path()
    {
        const char* variable = std::getenv("LV2_PATH");
        const char* home = std::getenv("HOME");
        // An LV2_PATH that is set but empty counts as unset and gives the usual folders.
        std::string folders = variable && *variable ? variable : "";
        if (folders.empty())
            folders = std::string(home ? home : "") + "/.lv2:/usr/local/lib/lv2:/usr/lib/lv2";
        std::vector<std::filesystem::path> path;
        // Empty entries are skipped. For "/a::/b", six characters long, the spans are 0 to 2, then
        // 3 to 3 which is empty, then 4 to 6, giving "/a" and "/b"; start then becomes 7 and the
        // loop ends.
        for (std::size_t start = 0; start <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            std::error_code error;
            if (end > start)
                path.push_back(std::filesystem::absolute(folders.substr(start, end - start), error));
            start = end + 1;
        }
        return path;
    }

    // The LV2 core and units vocabularies, for class labels and unit symbols, from the
    // system's folders where the LV2 path leaves them out.
    void loadVocabularies(const std::vector<std::filesystem::path>& loaded)
    {
        for (const std::filesystem::path folder : {"/usr/lib/lv2", "/usr/local/lib/lv2"}) {
            // A folder on the LV2 path was already read by lilv_world_load_all, so its
            // vocabularies are not loaded a second time. For a single bundle the list is empty and
            // both folders are tried.
            if (std::find(loaded.begin(), loaded.end(), folder) != loaded.end())
                continue;
            for (const char* vocabulary : {"core.lv2", "units.lv2"}) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(folder / vocabulary / "manifest.ttl", error))
                    continue;
                LilvNode* bundle = lilv_new_file_uri(world, nullptr, ((folder / vocabulary).string() + "/").c_str());
                lilv_world_load_bundle(world, bundle);
                lilv_node_free(bundle);
            }
        }
        // Loading a bundle reads no more than its manifest; the labels and symbols are in the
        // files the manifest points to, which lilv reads when the resource itself is loaded.
        for (const char* vocabulary : {"http://lv2plug.in/ns/lv2core", LV2_UNITS_URI}) {
            LilvNode* node = uri(vocabulary);
            lilv_world_load_resource(world, node);
            lilv_node_free(node);
        }
    }

    // A plug-in that requires a feature or an option the host does not give is refused before
    // it is instantiated, with the URIs named: it would refuse to instantiate, or worse.
    void checkFeatures(const std::string& name)
    {
        // The lists are freed before failPlugin is called, as it leaves this function and nothing
        // after it would run.
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        const std::string features = missing(required, Lv2HostFeatures::supports);
        lilv_nodes_free(required);
        if (!features.empty())
            failPlugin(name + ": requires features this host lacks:" + features);
        LilvNode* requiredOption = uri(LV2_OPTIONS__requiredOption);
        LilvNodes* options = lilv_plugin_get_value(plugin, requiredOption);
        lilv_node_free(requiredOption);
        const std::string absent = missing(options, Lv2HostFeatures::givesOption);
        lilv_nodes_free(options);
        if (!absent.empty())
            failPlugin(name + ": requires options this host does not give:" + absent);
    }

    // The URIs of `nodes` that `known` does not know, each after a space.
    static std::string missing(const LilvNodes* nodes, bool (*known)(const std::string&))
    {
        std::string unknown;
        LILV_FOREACH (nodes, it, nodes) {
            const std::string uri = text(lilv_nodes_get(nodes, it));
            if (!known(uri))
                unknown += " " + uri;
        }
        return unknown;
    }

    // The unit's symbol where the units vocabulary is loaded, else the last part of its URI.
    std::string unitOf(const LilvPort* port)
    {
        LilvNode* unitProperty = uri(LV2_UNITS__unit);
        LilvNodes* units = lilv_port_get_value(plugin, port, unitProperty);
        lilv_node_free(unitProperty);
        std::string unit;
        // lilv gives null for a port without a unit, and the unit then stays empty.
        if (units && lilv_nodes_size(units) > 0) {
            const LilvNode* node = lilv_nodes_get_first(units);
            LilvNode* symbolProperty = uri(LV2_UNITS__symbol);
            unit = consume(lilv_world_get(world, node, symbolProperty, nullptr));
            lilv_node_free(symbolProperty);
            if (unit.empty()) {
                const std::string full = text(node);
                unit = full.substr(full.find_last_of("#/") + 1);
            }
        }
        lilv_nodes_free(units);
        return unit;
    }

    // Sorts the ports by kind and gives each a slot in portValues, control outputs included,
    // though these do not become parameters. A port of another kind is accepted when the plug-in
    // declares its connection optional and refused otherwise.
    void readPorts(const std::string& name)
    {
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> minimum(count), maximum(count), start(count);
        // lilv writes NaN where the bundle states no minimum, maximum or default, hence the isnan
        // checks below: a missing minimum becomes 0, a missing maximum 1, and a missing default
        // the minimum.
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), start.data());
        // Sized once, here, before prepare hands out the addresses of its elements; resizing it
        // later would leave the instance with dangling pointers.
        portValues.assign(count, 0.0f);
        LilvNode* optional = uri(LV2_CORE__connectionOptional);
        for (std::uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool input = portIs(port, LV2_CORE__InputPort);
            if (portIs(port, LV2_CORE__AudioPort)) {
                (input ? audioInputs : audioOutputs).push_back(i);
            } else if (portIs(port, LV2_CORE__ControlPort)) {
                const float low = std::isnan(minimum[i]) ? 0.0f : minimum[i];
                const float high = std::isnan(maximum[i]) ? 1.0f : maximum[i];
                portValues[i] = std::isnan(start[i]) ? low : start[i];
                if (input)
                    controls.push_back(control(port, i, low, high));
            } else if (portIs(port, LV2_ATOM__AtomPort)) {
                atomPorts.push_back({i, input});
            } else if (!lilv_port_has_property(plugin, port, optional)) {
                // Freed here as well as after the loop, because failPlugin does not come back.
                lilv_node_free(optional);
                failPlugin(name + ": port " + text(lilv_port_get_symbol(plugin, port)) +
                           " is neither audio, control nor atom and must be connected");
            }
        }
        lilv_node_free(optional);
    }

    Control control(const LilvPort* port, std::uint32_t index, float low, float high)
    {
        Control c;
        c.port = index;
        // lilv keeps ownership of the symbol, so it is just read; the name on the next line is a
        // new node that the caller has to free, hence consume. Mixing the two up would free lilv's
        // own node or leak one.
        c.symbol = text(lilv_port_get_symbol(plugin, port));
        c.name = consume(lilv_port_get_name(plugin, port));
        c.unit = unitOf(port);
        c.minimum = low;
        c.maximum = high;
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            // Kept as a float, the type of the port's value, because parameterDisplay compares the
            // two for equality.
            c.scalePoints.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                       text(lilv_scale_point_get_label(point)));
        }
        lilv_scale_points_free(points);
        return c;
    }

    void readPresets()
    {
        LilvNode* presetClass = uri(LV2_PRESETS__Preset);
        LilvNode* label = uri("http://www.w3.org/2000/01/rdf-schema#label");
        LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH (nodes, it, related) {
            const LilvNode* preset = lilv_nodes_get(related, it);
            // The manifest as a rule just lists a preset and points to the file describing it.
            // Loading the resource reads that file, which the label below and selectProgram's
            // reading of the state depend on.
            lilv_world_load_resource(world, preset);
            presets.push_back({text(preset), consume(lilv_world_get(world, preset, label, nullptr))});
        }
        lilv_nodes_free(related);
        // lilv lists them in no fixed order; a program number must name the same preset each time.
        std::sort(presets.begin(), presets.end(),
                  [](const Preset& a, const Preset& b) { return a.label != b.label ? a.label < b.label : a.uri < b.uri; });
        lilv_node_free(label);
        lilv_node_free(presetClass);
    }

    // The label of the plug-in's most specific class: its first type besides lv2:Plugin.
    std::string className()
    {
        LilvNode* type = uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        LilvNode* label = uri("http://www.w3.org/2000/01/rdf-schema#label");
        LilvNodes* types = lilv_plugin_get_value(plugin, type);
        std::string name = "Plugin";
        LILV_FOREACH (nodes, it, types) {
            const std::string t = text(lilv_nodes_get(types, it));
            if (t == LV2_CORE__Plugin)
                continue;
            name = consume(lilv_world_get(world, lilv_nodes_get(types, it), label, nullptr));
            if (name.empty())
                name = t.substr(t.find_last_of("#/") + 1);
            break;
        }
        lilv_nodes_free(types);
        lilv_node_free(label);
        lilv_node_free(type);
        return name;
    }

    // The range check the parameter methods go through. The reference stays valid for the life of
    // the plug-in, as `controls` no longer changes after construction.
    const Control& at(int index)
    {
        if (index < 0 || index >= static_cast<int>(controls.size()))
            failUsage("no parameter " + std::to_string(index));
        return controls[static_cast<std::size_t>(index)];
    }

    // Writes the slot the port is connected to, so a running instance sees the value at its next
    // run without a further call. The value is not held to the control's range.
    void set(const Control& c, double value)
    {
        portValues[c.port] = static_cast<float>(value);
    }
};

Lv2Plugin::Lv2Plugin(const std::string& pluginName) : world(std::make_unique<World>()), name(pluginName)
{
    // find comes first, as the later steps use the plug-in it sets, and checkFeatures comes before
    // the ports are read so that an unusable plug-in is refused early. When a step throws, the
    // World already built is destroyed and frees what lilv had loaded.
    world->reading(name, [this] {
        world->find(name);
        world->checkFeatures(name);
        world->readPorts(name);
        world->readPresets();
    });
}

// The editor is closed while the World still exists: the UI host was given its lilv world and
// plug-in, and the callback from openEditor writes into it.
Lv2Plugin::~Lv2Plugin() { closeEditor(); }

std::vector<std::pair<std::string, std::string>> Lv2Plugin::identityRows()
{
    const LilvPlugin* p = world->plugin;
    return {
        {"name", consume(lilv_plugin_get_name(p))},
        {"URI", text(lilv_plugin_get_uri(p))},
        {"author", consume(lilv_plugin_get_author_name(p))},
        {"class", world->className()},
        {"bundle", text(lilv_plugin_get_bundle_uri(p))},
        {"binary", text(lilv_plugin_get_library_uri(p))},
        {"inputs", std::to_string(numInputs())},
        {"outputs", std::to_string(numOutputs())},
        {"parameters", std::to_string(numParameters())},
        {"presets", std::to_string(numPrograms())},
    };
}

std::vector<std::pair<std::string, std::string>> Lv2Plugin::identityJson()
{
    std::vector<std::pair<std::string, std::string>> json;
    for (const auto& [key, value] : identityRows()) {
        // The four counts go out as bare JSON numbers and the rest as quoted strings, so
        // {"inputs", "2"} becomes numInputs with 2. The keys are matched by their text: a count
        // renamed in identityRows but not here would turn into a string.
        if (key == "inputs" || key == "outputs" || key == "parameters" || key == "presets")
            json.emplace_back(key == "inputs"       ? "numInputs"
                              : key == "outputs"    ? "numOutputs"
                              : key == "parameters" ? "numParams"
                                                    : "numPrograms",
                              value);
        else
            json.emplace_back(key == "URI" ? "uri" : key, jsonString(value));
    }
    return json;
}

int Lv2Plugin::numInputs() { return static_cast<int>(world->audioInputs.size()); }
int Lv2Plugin::numOutputs() { return static_cast<int>(world->audioOutputs.size()); }
int Lv2Plugin::numParameters() { return static_cast<int>(world->controls.size()); }
std::string Lv2Plugin::parameterName(int index) { return world->at(index).name; }

std::string Lv2Plugin::parameterSymbol(int index) { return world->at(index).symbol; }
std::string Lv2Plugin::parameterLabel(int index) { return world->at(index).unit; }

std::string Lv2Plugin::parameterDisplay(int index)
{
    const auto& c = world->at(index);
    const float value = world->portValues[c.port];
    std::string shown = number(value);
    // A value of 1 with a scale point labelled "On" shows as "1 (On)"; a point labelled "1" adds
    // nothing. The comparison is exact, so a value between two points is shown as the bare number.
    for (const auto& [pointValue, label] : c.scalePoints)
        if (pointValue == value && label != shown) {
            shown += " (";
            shown += label;
            shown += ")";
        }
    return shown;
}

double Lv2Plugin::nativeValue(int index) { return world->portValues[world->at(index).port]; }

void Lv2Plugin::setNormalised(int index, double value)
{
    const auto& c = world->at(index);
    // Linear between the bounds, whatever scale the plug-in may suggest: 0.5 on a control from 20
    // to 20000 gives 20 + 0.5 * 19980 = 10010.
    world->set(c, c.minimum + value * (c.maximum - c.minimum));
}

ParameterRange Lv2Plugin::plainRange(int index)
{
    const auto& c = world->at(index);
    return {c.minimum, c.maximum};
}

void Lv2Plugin::setPlain(int index, double value) { world->set(world->at(index), value); }

int Lv2Plugin::numPrograms() { return static_cast<int>(world->presets.size()); }

std::string Lv2Plugin::programListName(int program)
{
    // An unknown number gives an empty name here, while selectProgram treats it as a usage error.
    if (program < 0 || program >= numPrograms())
        return "";
    const auto& preset = world->presets[static_cast<std::size_t>(program)];
    return preset.label.empty() ? preset.uri : preset.label;
}

// Applies a preset in two parts: port values go into portValues at once, with or without an
// instance, and other properties go to the instance or wait in pendingPreset for prepare.
// selectedPreset changes last, so a preset that cannot be read leaves it as it was.
void Lv2Plugin::selectProgram(int program)
{
    if (program < 0 || program >= numPrograms())
        failUsage("no preset " + std::to_string(program));
    LilvNode* uri = world->uri(world->presets[static_cast<std::size_t>(program)].uri.c_str());
    LilvState* state = nullptr;
    world->reading(name, [&] {
        state = lilv_state_new_from_world(world->world, &world->urids.map, uri);
        lilv_node_free(uri);
        if (!state)
            failPlugin(name + ": preset " + programListName(program) + " cannot be read");
    });
    // lilv takes a plain function pointer, so the lambda below cannot capture; what it needs
    // travels through the user pointer in this struct.
    struct Target {
        World* world;
        Lv2PortValue values;
    } target{world.get(), Lv2PortValue(world->urids)};
    // Without an instance lilv does no more than hand each port value to the callback. A value
    // that Lv2PortValue cannot read as a number is passed over and its control keeps what it had;
    // so does a control the preset does not name.
    lilv_state_restore(
        state, nullptr,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
            auto* t = static_cast<Target*>(user);
            const std::optional<float> v = t->values.read(value, size, type);
            if (!v)
                return;
            for (const auto& c : t->world->controls)
                if (c.symbol == symbol)
                    t->world->set(c, *v);
        },
        &target, 0, nullptr);
    // A preset may hold more than port values (a file to load): the plug-in's state interface
    // takes those, now or, before there is an instance, once it exists.
    lilv_state_free(std::exchange(world->pendingPreset, nullptr));
    if (lilv_state_get_num_properties(state) > 0 && !world->instance) {
        world->pendingPreset = state;  // given to the instance in prepare
        // The World owns the state now. Clearing the pointer keeps the free below from releasing
        // it; lilv_state_free accepts null.
        state = nullptr;
    } else if (lilv_state_get_num_properties(state) > 0) {
        world->restoreProperties(state);
    }
    lilv_state_free(state);
    selectedPreset = program;
}

void Lv2Plugin::prepare(double sampleRate, int maxBlockFrames)
{
    // An instance, once made, is kept: a further call changes neither its sample rate nor its
    // block size.
    if (world->instance)
        return;
    const LV2_Feature* const* features = world->hostFeatures.list(sampleRate, maxBlockFrames);
    world->sequenceType = world->urids.id(LV2_ATOM__Sequence);
    world->chunkType = world->urids.id(LV2_ATOM__Chunk);
    const std::string libraryPath = filePath(lilv_plugin_get_library_uri(world->plugin));
    if (!libraryPath.empty())
        checkLibraryFile(libraryPath);
    // Instantiation is a reading step too, as lilv goes back to the bundle for it; a fault
    // reported on the way is added to the message.
    world->reading(name, [&] {
        world->instance = lilv_plugin_instantiate(world->plugin, sampleRate, features);
        if (!world->instance)
            failPlugin(name + ": the plug-in refused to instantiate");
    });
    world->keepMapped();
    // The worker has to know the instance before a kept preset is restored, since restore may
    // schedule work through the feature that stateFeatures passes along.
    world->hostFeatures.worker().attach(lilv_instance_get_handle(world->instance),
                                        static_cast<const LV2_Worker_Interface*>(
                                            lilv_instance_get_extension_data(world->instance, LV2_WORKER__interface)));
    if (world->pendingPreset) {
        world->restoreProperties(world->pendingPreset);
        lilv_state_free(std::exchange(world->pendingPreset, nullptr));
    }
    // First connects each port to its own float; the loops after it then replace that connection
    // for audio and atom ports. What stays in place is how control values reach the plug-in and
    // control outputs come back.
    for (std::uint32_t i = 0; i < world->portValues.size(); ++i)
        lilv_instance_connect_port(world->instance, i, &world->portValues[i]);
    // Audio buffers are known from process on, which connects them afresh for each block; until
    // then the ports point nowhere, not at a single float that a run would read or write past.
    for (std::uint32_t port : world->audioInputs)
        lilv_instance_connect_port(world->instance, port, nullptr);
    for (std::uint32_t port : world->audioOutputs)
        lilv_instance_connect_port(world->instance, port, nullptr);
    for (World::AtomPort& atom : world->atomPorts)
        lilv_instance_connect_port(world->instance, atom.port, atom.buffer.data());
}

void Lv2Plugin::startProcessing()
{
    // The flag keeps activate and deactivate strictly paired, as LV2 demands, however often the
    // host calls; ~World deactivates an instance that is still active.
    if (world->instance && !world->active) {
        lilv_instance_activate(world->instance);
        world->active = true;
    }
}

// Expects at least as many buffers as numInputs and numOutputs tell, each holding `frames`
// samples. A block of 0 frames is still run, which LV2 permits; LV2 also wants the instance
// activated first, which is left to the caller.
void Lv2Plugin::process(float** inputs, float** outputs, int frames, bool)
{
    if (!world->instance || frames < 0)
        return;
    for (std::size_t i = 0; i < world->audioInputs.size(); ++i)
        lilv_instance_connect_port(world->instance, world->audioInputs[i], inputs[i]);
    for (std::size_t i = 0; i < world->audioOutputs.size(); ++i)
        lilv_instance_connect_port(world->instance, world->audioOutputs[i], outputs[i]);
    for (World::AtomPort& atom : world->atomPorts) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atom.buffer.data());
        if (atom.input) {
            // A size that covers just the sequence's body header means a sequence without events.
            // It is written anew for each block, together with the output headers, as the buffers
            // are shared with the plug-in.
            sequence->atom = {sizeof(LV2_Atom_Sequence_Body), world->sequenceType};
            sequence->body = {0, 0};
        } else {
            // By LV2 convention the host states an output's capacity in the atom's size, with the
            // type Chunk, and the plug-in overwrites both with what it produced. Without the
            // reset, the size of the last output would be taken for the room available. The size
            // leaves out the 8-byte atom header itself.
            sequence->atom = {Lv2HostFeatures::kSequenceBytes - static_cast<std::uint32_t>(sizeof(LV2_Atom)),
                              world->chunkType};
        }
    }
    Lv2Worker& worker = world->hostFeatures.worker();
    worker.deliverPending();
    lilv_instance_run(world->instance, static_cast<std::uint32_t>(frames));
    worker.finishRun();
}

void Lv2Plugin::stopProcessing()
{
    if (world->instance && world->active) {
        lilv_instance_deactivate(world->instance);
        world->active = false;
    }
}

double Lv2Plugin::valueOf(const std::string& symbol) const
{
    for (const auto& c : world->controls)
        if (c.symbol == symbol)
            return world->portValues[c.port];
    // NaN stands for an unknown symbol, as any ordinary number could be a real value. Control
    // outputs are not in `controls` and so count as unknown.
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {

// Names the saved state inside its Turtle text, as lilv will not write a state without a URI.
// loadState compares the plug-in's URI and not this one.
constexpr const char* kStateUri = "urn:veltrana:vst2host:state";

}  // namespace

std::vector<std::uint8_t> Lv2Plugin::saveState()
{
    if (!world->instance)
        failPlugin(name + ": the plug-in's state is saved only once it is instantiated");
    const auto portValue = [](const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void* {
        auto* w = static_cast<World*>(user);
        for (const auto& c : w->controls)
            if (c.symbol == symbol) {
                *size = sizeof(float);
                *type = w->urids.id(LV2_ATOM__Float);
                // Points straight into portValues, so the state records the values last set,
                // whether or not a run has used them yet.
                return &w->portValues[c.port];
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };
    // Work a restore or a preset scheduled (a file loading) is answered first, as the next run
    // would answer it: the state saved holds what was restored, not what was there before.
    world->hostFeatures.worker().deliverPending();
    const LV2_Feature* features[] = {&world->urids.feature, nullptr};
    // The four null arguments are the folders lilv could copy or link files into. With none given,
    // the text is all that is kept of the state.
    LilvState* state = lilv_state_new_from_instance(world->plugin, world->instance, &world->urids.map, nullptr,
                                                    nullptr, nullptr, nullptr, portValue, world.get(), 0, features);
    if (!state)
        failPlugin(name + ": the plug-in's state cannot be saved");
    char* text = lilv_state_to_string(world->world, &world->urids.map, &world->urids.unmap, state, kStateUri, nullptr);
    lilv_state_free(state);
    if (!text)
        failPlugin(name + ": the plug-in's state cannot be written as text");
    const std::vector<std::uint8_t> bytes(text, text + std::strlen(text));
    // The text was allocated by lilv and goes back through lilv_free, after the bytes have been
    // copied out.
    lilv_free(text);
    return bytes;
}

namespace {

// The count of zero bytes loadState puts after a state's text; the first of them also ends the
// string for lilv, which is given no length.
constexpr std::size_t kStateTextPadding = 64;

// Whether the bytes are UTF-8 text without a NUL: the Turtle a state is written in. Serd's
// reader reads past what it was given on bytes that are no text at all.
bool isStateText(const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t lead = bytes[i];
        // The high bits of the lead byte tell the length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A NUL, or a continuation byte such as 0x80 in the lead position, gets 0 and is
        // refused.
        const std::size_t length = lead == 0 ? 0 : lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                   : (lead >> 3) == 0x1E                                 ? 4
                                                                                         : 0;
        // Refuses a character cut off at the end before the loop below would read past the vector.
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((bytes[i + k] >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

}  // namespace

// Refuses in stages, from the raw bytes through the parser's faults to the plug-in's URI, and
// touches the plug-in after all have passed: a refused state leaves values, properties and the
// selected preset as they were.
void Lv2Plugin::loadState(const std::vector<std::uint8_t>& bytes)
{
    if (!world->instance)
        failPlugin(name + ": a state is loaded only once the plug-in is instantiated");
    if (!isStateText(bytes))
        failPlugin(name + ": the state (" + std::to_string(bytes.size()) + " bytes) is no state text");
    // Serd reads a few bytes past the end of a text cut short: zeros there keep it in bounds.
    std::vector<char> text(bytes.begin(), bytes.end());
    text.resize(bytes.size() + kStateTextPadding, '\0');
    LilvState* state = nullptr;
    std::string fault;
    {
        // A text the parser stops in (a session file cut short) would restore only the ports
        // before the cut: refused whole.
        CapturedErrors captured;
        state = lilv_state_new_from_string(world->world, &world->urids.map, text.data());
        // No folder is given because the text comes from memory and its faults name no file of the
        // bundle; whatever fault is reported counts.
        fault = captured.firstFault({});
    }
    if (!fault.empty()) {
        // lilv may return a state along with a fault, holding what came before it, so it is freed
        // before the failure is raised.
        lilv_state_free(state);
        failPlugin(name + ": the state (" + std::to_string(bytes.size()) + " bytes) cannot be read (" + fault + ")");
    }
    if (!state || !lilv_node_equals(lilv_state_get_plugin_uri(state), lilv_plugin_get_uri(world->plugin))) {
        lilv_state_free(state);
        failPlugin(name + ": the state (" + std::to_string(bytes.size()) + " bytes) is no state of this plug-in");
    }
    const auto setPort = [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
        auto* w = static_cast<World*>(user);
        // Takes floats alone, the one type saveState writes for ports, and checks the size before
        // the bytes are read as one. Presets, written by others, go through Lv2PortValue instead.
        if (type != w->urids.id(LV2_ATOM__Float) || size != sizeof(float))
            return;
        for (const auto& c : w->controls)
            if (c.symbol == symbol)
                w->set(c, *static_cast<const float*>(value));
    };
    // Port values and properties are restored in one call, the ports through setPort. Controls the
    // state does not name keep their present values.
    lilv_state_restore(state, world->instance, setPort, world.get(), 0, world->stateFeatures().data());
    lilv_state_free(state);
    // The values now come from the state, so no preset counts as selected.
    selectedPreset = -1;
}

// Gives the reason there is no editor, or an empty string when there is one. The UI host is made
// at the first call and kept, so asking repeatedly is cheap.
std::string Lv2Plugin::editorUnavailable()
{
    if (!uiHost)
        uiHost = std::make_unique<Lv2UiHost>(world->world, world->plugin, &world->urids.feature);
    return uiHost->unavailable();
}

bool Lv2Plugin::setEditorScale(double scale)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.0) || !editorUnavailable().empty())
        return false;
    uiHost->giveScale(static_cast<float>(scale));
    return true;
}

// LV2 tells a UI's size only once it is open, through ui:resize.
EditorSize Lv2Plugin::editorSize() { return uiHost ? uiHost->size() : EditorSize{}; }

void Lv2Plugin::openEditor(void* parent)
{
    // Called for its side effect: it makes the UI host if nothing has asked for the editor before.
    editorUnavailable();
    uiHost->open(name, parent, [this](std::uint32_t port, float value) {
        // The UI speaks in port numbers and the host in parameter numbers, so the port is looked
        // up. A change takes effect through portValues and is also noted for takeReportedChanges;
        // writes to ports that are not control inputs are ignored.
        for (std::size_t i = 0; i < world->controls.size(); ++i)
            if (world->controls[i].port == port) {
                world->set(world->controls[i], value);
                reported.push_back({static_cast<int>(i), value});
            }
    });
    // A UI starts without knowing the present values, so each is sent once after opening, or its
    // controls would not show what is set.
    for (const auto& c : world->controls)
        uiHost->portEvent(c.port, world->portValues[c.port]);
}

void Lv2Plugin::idleEditor()
{
    if (uiHost)
        uiHost->idle();
}

EditorSize Lv2Plugin::takeResizeRequest() { return uiHost ? uiHost->takeResizeRequest() : EditorSize{}; }

void Lv2Plugin::closeEditor()
{
    if (uiHost)
        uiHost->close();
}

// Hands over the changes in the order the editor made them and leaves the list empty, so each is
// reported once.
std::vector<ReportedChange> Lv2Plugin::takeReportedChanges() { return std::exchange(reported, {}); }

// The host context is not used, as the LV2 side gets its host features from World.
std::unique_ptr<HostedPlugin> openLv2Plugin(const std::string& name, Vst2HostContext&)
{
    return std::make_unique<Lv2Plugin>(name);
}
