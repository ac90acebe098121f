// A periodic callback on the host's UI thread, outside any call the host makes into the
// plug-in: for what must reach the host from its UI thread but may not be said from inside
// a host call (restartComponent from inside a parameter or program change deadlocks hosts
// that hold a lock across it). One back end per platform: the host's run loop on Linux
// (ui_timer_linux.cpp, when the host context offers one), a Win32 timer on the UI thread's
// message queue on Windows (ui_timer_win32.cpp).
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

    // A timer calling client every period milliseconds on the UI thread, found through the
    // host's context; null when this host offers no way (the client then goes without).
    // UI thread. The timer stops when destroyed.
    static std::unique_ptr<UiTimer> start(vst3::FUnknown* hostContext, Client& client, unsigned periodMs);
};
