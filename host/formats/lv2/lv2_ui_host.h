// The host's side of an LV2 plug-in's UI, without a toolkit between: the UI the plug-in's
// data names for this platform's windows (ui:X11UI; ui:WindowsUI on Windows), its library
// loaded from its ui:binary and its LV2UI_Descriptor driven directly: instantiated in the
// host's window (ui:parent) with the host's scale as its ui:scaleFactor option, told the
// ports' values, idled through ui:idleInterface, its sizes taken through ui:resize and its
// writes handed to the host. UI thread for everything.
#pragma once

#include "host/formats/hosted_plugin.h"

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <functional>
#include <string>

class Lv2UiHost {
public:
    // What the UI writes: a float to a control port.
    using PortWrite = std::function<void(std::uint32_t port, float value)>;

    // Looks the plug-in's UIs up in the world's data (borrowed; they outlive this).
    Lv2UiHost(LilvWorld* world, const LilvPlugin* plugin, LV2_Feature* uridMap);
    ~Lv2UiHost();
    Lv2UiHost(const Lv2UiHost&) = delete;
    Lv2UiHost& operator=(const Lv2UiHost&) = delete;

    // Why no UI can be shown ("the plug-in has no ui:X11UI"), empty when one can.
    std::string unavailable() const { return reason; }
    // The scale the UI is to draw at (2 = 200 %), given as the ui:scaleFactor option when it
    // is instantiated; none is given until this is called. Before open.
    void giveScale(float factor) { scaleFactor = factor; }
    // Loads and instantiates the UI as a child of parent. Throws a plug-in problem naming
    // `name` when it cannot.
    void open(const std::string& name, void* parent, PortWrite written);
    // A port's value, as the UI is told it (format 0, a float).
    void portEvent(std::uint32_t port, float value);
    // The UI's idle; false once the UI asks to be closed.
    bool idle();
    // The size the UI last asked for (ui:resize); unknown when it asked none.
    EditorSize size() const { return current; }
    EditorSize takeResizeRequest();
    void close();

private:
    void fillOptions();
    static int resizeRequested(LV2UI_Feature_Handle handle, int width, int height);
    static void writeRequested(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                               std::uint32_t protocol, const void* buffer);

    LilvWorld* world;
    const LilvPlugin* plugin;
    LV2_Feature* uridMap;
    LilvUIs* uis = nullptr;  // owns ui
    const LilvUI* ui = nullptr;
    std::string reason;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Resize resize{this, resizeRequested};
    float scaleFactor = 0.0f;  // 0: none given
    LV2_Options_Option options[2] = {};
    PortWrite write;
    EditorSize current, asked;
};
