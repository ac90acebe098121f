// A periodic call through the calling thread's own message queue: SetTimer with no window of
// ours, which every host pumps on its UI thread. A timer callback has no user argument, so
// the live timers are found by their IDs in a small table, touched on that thread only.
// Header only, so that a plug-in built without the editor can use it too.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

class Win32MessageQueueTimer {
public:
    explicit Win32MessageQueueTimer(std::function<void()> onTick) : tick(std::move(onTick)) {}
    ~Win32MessageQueueTimer()
    {
        if (id == 0)
            return;
        KillTimer(nullptr, id);
        for (auto it = liveTimers.begin(); it != liveTimers.end(); ++it) {
            if (it->second == this) {
                liveTimers.erase(it);
                break;
            }
        }
    }
    Win32MessageQueueTimer(const Win32MessageQueueTimer&) = delete;
    Win32MessageQueueTimer& operator=(const Win32MessageQueueTimer&) = delete;

    // False when Windows gives no timer.
    bool begin(unsigned periodMs)
    {
        id = SetTimer(nullptr, 0, periodMs, &Win32MessageQueueTimer::fired);
        if (id == 0)
            return false;
        liveTimers.emplace_back(id, this);
        return true;
    }

private:
    static void CALLBACK fired(HWND, UINT, UINT_PTR timerId, DWORD)
    {
        for (auto& [live, timer] : liveTimers) {
            if (live == timerId) {
                timer->tick();
                return;
            }
        }
    }

    inline static std::vector<std::pair<UINT_PTR, Win32MessageQueueTimer*>> liveTimers;  // its thread only
    std::function<void()> tick;
    UINT_PTR id = 0;
};
