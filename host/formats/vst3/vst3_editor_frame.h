// The host's side of a VST 3 editor: the frame its view is set in (IPlugFrame), which grants
// the sizes the view asks for and keeps them for the host's window, and on Linux the run loop
// (Linux::IRunLoop) the view finds through the frame, whose timers and file descriptors the
// host's idle serves. UI thread for everything.
#pragma once

#include "host/formats/vst3/hosting/host_objects.h"

#include <chrono>
#include <utility>
#include <vector>

namespace vst3_hosting {

#if defined(_WIN32)
using EditorFrameBase = HostObject<IPlugFrame>;
#else
using EditorFrameBase = HostObject<IPlugFrame, linux_ui::IRunLoop>;
#endif

class EditorFrame final : public EditorFrameBase {
public:
    EditorFrame() = default;
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;
    // Drops the references to handlers the view left registered.
    ~EditorFrame();

    tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) override;
#if !defined(_WIN32)
    tresult VST3_CALL registerEventHandler(linux_ui::IEventHandler* handler, int fd) override;
    tresult VST3_CALL unregisterEventHandler(linux_ui::IEventHandler* handler) override;
    tresult VST3_CALL registerTimer(linux_ui::ITimerHandler* handler, uint64 milliseconds) override;
    tresult VST3_CALL unregisterTimer(linux_ui::ITimerHandler* handler) override;
#endif

    // One round of the run loop: handlers of descriptors that are readable, then timers
    // that are due.
    void serve();
    // The size the view last asked for since the last call, width and height; 0 by 0 if none.
    std::pair<int, int> takeAskedSize();

private:
#if !defined(_WIN32)
    struct Watch {
        linux_ui::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        linux_ui::ITimerHandler* handler;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point fired;
    };
    std::vector<Watch> watches;
    std::vector<Timer> timers;
#endif
    int askedWidth = 0, askedHeight = 0;
};

}  // namespace vst3_hosting
