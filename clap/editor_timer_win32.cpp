// The Windows timer: SetTimer on the main thread's own message queue (no window of ours),
// which every host pumps on its main thread; window messages need no watch. A timer callback
// has no user argument, so the live timers are found by their IDs in a small table, touched
// on the main thread only.
#include "clap/editor_timer.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace grain_shift_clap {

namespace {

class MessageQueueTimer;

// Main thread only.
std::vector<std::pair<UINT_PTR, MessageQueueTimer*>> liveTimers;

class MessageQueueTimer final : public EditorTimer {
public:
    explicit MessageQueueTimer(Client& owner) : client(owner) {}
    ~MessageQueueTimer() override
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

    bool begin(unsigned periodMs)
    {
        id = SetTimer(nullptr, 0, periodMs, &MessageQueueTimer::fired);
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
                timer->client.onEditorTimer();
                return;
            }
        }
    }

    Client& client;
    UINT_PTR id = 0;
};

}  // namespace

bool EditorTimer::available(const HostServices&) { return true; }

std::unique_ptr<EditorTimer> EditorTimer::start(const clap_host*, const HostServices&, Client& client,
                                                unsigned periodMs, int)
{
    auto timer = std::make_unique<MessageQueueTimer>(client);
    if (!timer->begin(periodMs))
        return nullptr;
    return timer;
}

}  // namespace grain_shift_clap
