// The UI library's one export: the descriptor of the Veltrana editor as an X11 UI.
#include "lv2/ui/grain_shift_lv2_ui.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

namespace {

GrainShiftLv2Ui* ui(LV2UI_Handle handle) { return static_cast<GrainShiftLv2Ui*>(handle); }

// The ui:scaleFactor option among the host's options (a float), 0 when not given; a host
// that gives options without a URID map cannot name one.
float scaleFactorOption(const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (!options || !map)
        return 0.0f;
    // URIDs are numbers the host assigns at run time, so both names are mapped anew here before
    // any option can be compared.
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    // The list ends at the entry with key 0 and a null value together. An entry with only one of
    // the two does not end it.
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value)
            return *static_cast<const float*>(o->value);
    return 0.0f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (!pluginUri || std::strcmp(pluginUri, kLv2PluginUri) != 0 || !write || !widget)
        return nullptr;
    GrainShiftLv2Ui::Host host{write, controller, nullptr, nullptr};
    void* parent = nullptr;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    // The list ends at a null pointer and may itself be null. Its order is free, so options and
    // map are only collected here and joined after the loop.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_UI__parent) == 0)
            parent = (*f)->data;
        else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0)
            host.touch = static_cast<const LV2UI_Touch*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_UI__resize) == 0)
            host.resize = static_cast<const LV2UI_Resize*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>((*f)->data);
    }
    host.scaleFactor = scaleFactorOption(options, map);
    // The parent window is required, while touch and resize stay null in host when they are not
    // offered.
    if (!parent)
        return nullptr;
    auto* instance = new (std::nothrow) GrainShiftLv2Ui(host);
    if (!instance)
        return nullptr;
    // A null result leaves the host no handle to pass to cleanup, so a UI that fails to open is
    // deleted here.
    if (!instance->open(parent)) {
        delete instance;
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(instance->widget());
    // This pointer is the handle that ui() casts back in cleanup, portEvent and idle. The host
    // owns it until cleanup.
    return instance;
}

void cleanup(LV2UI_Handle handle) { delete ui(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    ui(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return ui(handle)->idle(); }

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri)
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    // Hosts count up from 0 until they get null, so index 1 ends the list.
    return index == 0 ? &kDescriptor : nullptr;
}
