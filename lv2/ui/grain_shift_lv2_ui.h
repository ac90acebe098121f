// The LV2 UI: our editor in the host's window. The host tells it the ports' values
// (port_event) and it writes the user's changes back (write_function), in the ports' physical
// units; the editor's normalised values are made from them and back through the parameter
// table. Gestures reach the host as ui:touch when it offers that. Driven by the host's idle
// calls. Knows nothing of the DSP: the two libraries share only the port numbers.
//
// Threads: everything on the host's UI thread.
#pragma once

#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "lv2/lv2_ports.h"

#include <lv2/ui/ui.h>

#include <cstdint>

class GrainShiftLv2Ui : private EditorController {
public:
    struct Host {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        const LV2UI_Touch* touch = nullptr;    // null when not offered
        const LV2UI_Resize* resize = nullptr;  // null when not offered
        float scaleFactor = 0.0f;              // ui:scaleFactor; 0 when the host gave none
    };

    explicit GrainShiftLv2Ui(const Host& host);
    ~GrainShiftLv2Ui() override;
    GrainShiftLv2Ui(const GrainShiftLv2Ui&) = delete;
    GrainShiftLv2Ui& operator=(const GrainShiftLv2Ui&) = delete;

    // Opens the editor as a child of parent (an X11 Window id) at the host's scale factor, or
    // the desktop's when the host gave none; false if no window came of it (parent is no
    // window, no display).
    bool open(void* parent);
    // The X11 Window id of the editor's own window (the UI's widget); 0 before open.
    std::uintptr_t widget() const { return window; }

    // A port's value from the host; float control values only.
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    // 0 while the UI lives on.
    int idle();

    GrainShiftEditor& getView() { return view; }

private:
    // EditorController.
    float getParameter(std::int32_t index) override;
    void beginEdit(std::int32_t index) override;
    void performEdit(std::int32_t index, float value) override;
    void endEdit(std::int32_t index) override;

    void touch(std::int32_t index, bool grabbed);

    Host host;
    // Per control: the port's value as last written or told, and the normalised value the
    // editor shows for it (the editor's own while the port still has what it wrote).
    float physical[kNumParameters] = {};
    float normalised[kNumParameters] = {};
    std::uintptr_t window = 0;
    GrainShiftEditor view{*this};
};
