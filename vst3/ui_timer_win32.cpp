// The Windows timer: the UI thread's message queue, which every host pumps.
#include "vst3/ui_timer.h"

#include "gui/platform/win32_message_queue_timer.h"

namespace {

class MessageQueueUiTimer final : public UiTimer {
public:
    explicit MessageQueueUiTimer(UiTimer::Client& client) : timer([&client] { client.onUiTimer(); }) {}
    Win32MessageQueueTimer timer;
};

}  // namespace

std::unique_ptr<UiTimer> UiTimer::start(vst3::FUnknown*, Client& client, unsigned periodMs, int)
{
    auto timer = std::make_unique<MessageQueueUiTimer>(client);
    if (!timer->timer.begin(periodMs))
        return nullptr;
    return timer;
}
