// The editor's periodic call on the host's main thread, with no thread of our own. One back
// end per platform: the host's timer-support and posix-fd-support on Linux
// (editor_timer_linux.cpp: a timer, and a watch on the editor's X connection), a Win32 timer
// on the main thread's message queue on Windows (editor_timer_win32.cpp).
#pragma once

#include "clap/clap_abi.h"

#include <memory>

namespace grain_shift_clap {

struct HostServices;

class EditorTimer {
public:
    class Client {
    public:
        virtual ~Client() = default;
        virtual void onEditorTimer() = 0;  // main thread
    };

    virtual ~EditorTimer() = default;

    // Whether this platform can drive an editor for a host with these services.
    static bool available(const HostServices& services);
    // A timer calling client every period milliseconds, and (on Linux) as soon as descriptor
    // has input when it is not -1. Null when the host offers no way. Main thread. Destroying
    // it stops every call at once.
    static std::unique_ptr<EditorTimer> start(const clap_host* host, const HostServices& services, Client& client,
                                              unsigned periodMs, int descriptor);

    // Main thread: the host's on_timer and on_fd, passed on to the client when they are ours.
    virtual void hostTimer(clap_id) {}
    virtual void hostDescriptor(int) {}
};

}  // namespace grain_shift_clap
