// The editor in a VST 3 view: the shared GrainShiftEditor as a child window of the host's
// window (an X11 window on Linux, an HWND on Windows), 312 x 192 at 1x, not resizable by the
// user. The host's content scale (IPlugViewContentScaleSupport) picks the editor's scale, and
// the new size goes to the host through IPlugFrame::resizeView; hosts that say nothing get
// the desktop's scale. Driven by the host's run loop on Linux (the X connection's descriptor
// and a timer) and by a Win32 timer on Windows; no thread of our own. The user's gestures go
// to the host as begin / perform / end edits; changes from the host reach the editor at its
// next idle.
//
// Lifetime: the view holds a reference on its component, so the component outlives it;
// nothing native exists before attached or after removed, and removed works without the
// frame (some hosts drop it first). UI thread for everything.
#pragma once

#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "vst3/grain_shift_parameters.h"
#include "vst3/ui_timer.h"
#include "vst3/vst3_interfaces.h"

#include <atomic>
#include <memory>

namespace grain_shift_vst3 {

class GrainShiftComponent;

class GrainShiftView final : public vst3::IPlugView,
                             public vst3::IPlugViewContentScaleSupport,
                             private EditorController,
                             private UiTimer::Client {
public:
    static constexpr unsigned kIdleMs = 16;

    explicit GrainShiftView(GrainShiftComponent& component);
    ~GrainShiftView();
    GrainShiftView(const GrainShiftView&) = delete;
    GrainShiftView& operator=(const GrainShiftView&) = delete;

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override;
    vst3::uint32 VST3_CALL release() override;

    vst3::tresult VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_CALL removed() override;
    vst3::tresult VST3_CALL onWheel(float distance) override;
    vst3::tresult VST3_CALL onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_CALL onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_CALL onFocus(vst3::TBool state) override;
    vst3::tresult VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_CALL canResize() override;
    vst3::tresult VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

    // UI thread, before or after attached: the editor takes the scale nearest factor; a new
    // size goes to the frame's resizeView. kInvalidArgument for a factor that is not positive.
    vst3::tresult VST3_CALL setContentScaleFactor(float factor) override;

    // For tests: the editor, open between attached and removed.
    GrainShiftEditor& editor() { return view; }
    bool isAttached() const { return attachedFlag; }
    bool drivenByHost() const { return timer != nullptr; }

private:
    // EditorController: the host's view of the values, and the user's gestures.
    float getParameter(std::int32_t index) override;
    void beginEdit(std::int32_t index) override;
    void performEdit(std::int32_t index, float value) override;
    void endEdit(std::int32_t index) override;

    // UI timer and X events: changes since the last look reach the editor, then its idle.
    void onUiTimer() override;
    void followChanges();
    // The timer (and on Linux the watch on the editor's X connection) for the open editor.
    void startTimer();
    void askFrameForSize();

    std::atomic<vst3::uint32> references{1};
    GrainShiftComponent& component;
    vst3::HostRef<vst3::IPlugFrame> frame;
    std::unique_ptr<UiTimer> timer;
    int watchedDescriptor = -1;
    bool attachedFlag = false;
    bool hostScaled = false;  // the host said its scale: the desktop's is not asked
    vst3::uint32 seenChanges[kNumVst3Parameters] = {};
    GrainShiftEditor view{*this};
};

}  // namespace grain_shift_vst3
