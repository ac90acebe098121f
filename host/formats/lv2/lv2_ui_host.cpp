/*
 * Finds, loads and drives an LV2 plug-in's own editor through the LV2 UI C interface. The
 * constructor picks a UI from the plug-in's data and records in reason why none can be shown; open
 * refuses while reason is set, then loads the library, finds the descriptor and instantiates it.
 * From there portEvent and idle call into the UI, while writeRequested and resizeRequested are the
 * static functions through which it calls back, each given this object as its handle. The UI's
 * handle is null until open succeeds and again after close.
 */
#include "host/formats/lv2/lv2_ui_host.h"

#include "host/formats/lv2/lilv_text.h"
#include "host/support/host_error.h"

#include <lv2/atom/atom.h>

#include <dlfcn.h>

#include <cstring>
#include <utility>

using lilv_text::filePath;

namespace {

#if defined(_WIN32)
constexpr const char* kUiClass = LV2_UI__WindowsUI;
constexpr const char* kUiClassName = "ui:WindowsUI";
#else
constexpr const char* kUiClass = LV2_UI__X11UI;
constexpr const char* kUiClassName = "ui:X11UI";
#endif

// The features this host gives a UI; anything else it requires is refused.
bool offered(const std::string& feature)
{
    // Each feature named here has an entry in the array open passes to instantiate; a name added
    // here alone would let in a UI whose required feature is then not supplied.
    return feature == LV2_UI__parent || feature == LV2_UI__idleInterface || feature == LV2_UI__resize ||
           feature == LV2_URID__map || feature == LV2_OPTIONS__options;
}

}  // namespace

Lv2UiHost::Lv2UiHost(LilvWorld* w, const LilvPlugin* p, LV2_Feature* map) : world(w), plugin(p), uridMap(map)
{
    uis = lilv_plugin_get_uis(plugin);
    LilvNode* wanted = lilv_new_uri(world, kUiClass);
    // The first UI of the wanted class wins; later ones are not considered.
    LILV_FOREACH (uis, it, uis) {
        const LilvUI* candidate = lilv_uis_get(uis, it);
        if (lilv_ui_is_a(candidate, wanted)) {
            ui = candidate;
            break;
        }
    }
    lilv_node_free(wanted);
    if (!ui) {
        reason = std::string("the plug-in has no ") + kUiClassName + " (no editor this host can embed)";
        return;
    }
    LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
    LilvNodes* features = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), required, nullptr);
    // Collects every lacking feature instead of stopping at the first: with A and B lacking,
    // reason ends in "lacks: A B". Optional features are not looked up, so they never block the
    // editor.
    LILV_FOREACH (nodes, it, features) {
        const std::string feature = lilv_node_as_string(lilv_nodes_get(features, it));
        if (!offered(feature))
            reason += (reason.empty() ? "its editor requires features this host lacks: " : " ") + feature;
    }
    lilv_nodes_free(features);
    lilv_node_free(required);
}

Lv2UiHost::~Lv2UiHost()
{
    close();
    lilv_uis_free(uis);
}

void Lv2UiHost::open(const std::string& name, void* parent, PortWrite written)
{
    if (!reason.empty())
        failPlugin(name + ": " + reason);
    const std::string uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
    const std::string binary = filePath(lilv_ui_get_binary_uri(ui));
    const std::string bundle = filePath(lilv_ui_get_bundle_uri(ui));
    // Kept mapped after close, as the plug-in's own library is: a toolkit inside may leave
    // memory of its own behind.
    library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        failPlugin(name + ": its editor library cannot be loaded (" + dlerror() + ")");
    using Entry = const LV2UI_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2ui_descriptor"));
    if (!entry)
        failPlugin(name + ": " + binary + " has no lv2ui_descriptor");
    // One library may describe several UIs, so the index rises from 0 until the entry point
    // returns null or the URI matches the UI chosen by the constructor.
    for (std::uint32_t i = 0; const LV2UI_Descriptor* d = entry(i); ++i)
        if (d->URI && uiUri == d->URI) {
            descriptor = d;
            break;
        }
    if (!descriptor)
        failPlugin(name + ": " + binary + " describes no UI " + uiUri);
    // Stored before instantiate, since a UI may already write to a port while it is being created.
    write = std::move(written);
    LV2_Feature parentFeature{LV2_UI__parent, parent};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    fillOptions();
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    // This array and its LV2_Feature structs last only as long as this call, but the resize and
    // options data they point to are members and outlive it.
    const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &idleFeature, uridMap, &optionsFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    const std::string pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    handle = descriptor->instantiate(descriptor, pluginUri.c_str(), (bundle + "/").c_str(), writeRequested, this,
                                     &widget, features);
    if (!handle)
        failPlugin(name + ": its editor refused to open (LV2UI_Descriptor instantiate gave no UI)");
    if (descriptor->extension_data)
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
}

// ui:scaleFactor when the host names a scale, then the terminating zero entry. Kept while the
// UI lives: a UI may read its options after instantiate.
void Lv2UiHost::fillOptions()
{
    const auto* map = static_cast<const LV2_URID_Map*>(uridMap->data);
    options[0] = options[1] = LV2_Options_Option{};
    // With no scale given, entry 0 stays zeroed and the list is empty. With 2.0 it holds a 4-byte
    // float, passed as a pointer to the member rather than a copy.
    if (scaleFactor > 0.0f)
        options[0] = {LV2_OPTIONS_INSTANCE, 0, map->map(map->handle, LV2_UI__scaleFactor), sizeof scaleFactor,
                      map->map(map->handle, LV2_ATOM__Float), &scaleFactor};
}

void Lv2UiHost::portEvent(std::uint32_t port, float value)
{
    if (handle && descriptor->port_event)
        descriptor->port_event(handle, port, sizeof value, 0, &value);
}

// A UI that is not open or has no idle interface counts as still wanted; only a nonzero result
// from the UI's own idle gives false.
bool Lv2UiHost::idle() { return !handle || !idleInterface || idleInterface->idle(handle) == 0; }

// Hands each request out once: after the UI asks for 640 x 480, the first call returns that and
// the next an empty size, while size() still reports 640 x 480.
EditorSize Lv2UiHost::takeResizeRequest() { return std::exchange(asked, EditorSize{}); }

void Lv2UiHost::close()
{
    // Can be called repeatedly, as the destructor does after an explicit close: the null handle
    // skips cleanup and turns portEvent and idle into no-ops.
    if (handle && descriptor->cleanup)
        descriptor->cleanup(handle);
    handle = nullptr;
}

int Lv2UiHost::resizeRequested(LV2UI_Feature_Handle feature, int width, int height)
{
    auto* self = static_cast<Lv2UiHost*>(feature);
    // Nonzero tells the UI its request was refused, and the last accepted size stays.
    if (width <= 0 || height <= 0)
        return 1;
    self->current = self->asked = {width, height};
    return 0;
}

void Lv2UiHost::writeRequested(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                               std::uint32_t protocol, const void* buffer)
{
    auto* self = static_cast<Lv2UiHost*>(controller);
    // Protocol 0 is a float for a control port; events and atoms are not ours to take.
    if (protocol == 0 && size == sizeof(float) && buffer && self->write) {
        float value;
        std::memcpy(&value, buffer, sizeof value);
        self->write(port, value);
    }
}
