// The Windows timer: the main thread's message queue, which every host pumps; window
// messages need no watch.
#include "clap/editor_timer.h"

#include "gui/platform/win32_message_queue_timer.h"

namespace grain_shift_clap {

namespace {

class MessageQueueEditorTimer final : public EditorTimer {
public:
    explicit MessageQueueEditorTimer(Client& client) : timer([&client] { client.onEditorTimer(); }) {}
    Win32MessageQueueTimer timer;
};

}  // namespace

bool EditorTimer::available(const HostServices&) { return true; }

std::unique_ptr<EditorTimer> EditorTimer::start(const clap_host*, const HostServices&, Client& client,
                                                unsigned periodMs, int)
{
    auto timer = std::make_unique<MessageQueueEditorTimer>(client);
    if (!timer->timer.begin(periodMs))
        return nullptr;
    return timer;
}

}  // namespace grain_shift_clap
