// A periodic callback on the host's UI thread, outside any call the host makes into the
// plug-in: for what must reach the host from its UI thread but may not be said from inside
// a host call (restartComponent from inside a parameter or program change deadlocks hosts
// that hold a lock across it), and for the editor's idle. One back end per platform: the
// host's run loop on Linux (ui_timer_linux.cpp: a timer, and a watch on a file descriptor
// such as the editor's X connection), a Win32 timer on the UI thread's message queue on
// Windows (ui_timer_win32.cpp; window messages need no watch there).
#pragma once

#include "vst3/vst3_interfaces.h"

#include <memory>

class UiTimer {
public:
    class Client {
    public:
        virtual ~Client() = default;
        virtual void onUiTimer() = 0;  // UI thread
    };

    virtual ~UiTimer() = default;

    // A timer calling client every period milliseconds on the UI thread, and (on Linux) as
    // soon as descriptor has input when it is not -1; the run loop is asked of source (a
    // frame, a host context, a component handler). Null when this host offers no way.
    // UI thread. Destroying it stops every call at once, also when the host still holds
    // references on our handler.
    static std::unique_ptr<UiTimer> start(vst3::FUnknown* source, Client& client, unsigned periodMs,
                                          int descriptor = -1);
};
