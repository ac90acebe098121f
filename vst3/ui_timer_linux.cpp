// The Linux timer: the host's run loop (Linux::IRunLoop). Some hosts hold references on our
// handler and release them later (the SDK's editor host), others hold none (Ardour): the
// handler is counted and lives until the last reference goes, and a stopped timer only cuts
// the handler off from its client.
#include "vst3/ui_timer.h"

#include <atomic>

namespace {

using namespace vst3;

class RunLoopHandler final : public linux_ui::ITimerHandler, public linux_ui::IEventHandler {
public:
    explicit RunLoopHandler(UiTimer::Client& owner) : client(&owner) {}

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (FUnknown::iid.matches(iid)) {
            addRef();
            *obj = static_cast<FUnknown*>(static_cast<linux_ui::ITimerHandler*>(this));
            return kResultOk;
        }
        if (answerInterface<linux_ui::ITimerHandler>(iid, this, obj) ||
            answerInterface<linux_ui::IEventHandler>(iid, this, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_CALL addRef() override { return references.fetch_add(1) + 1; }
    uint32 VST3_CALL release() override
    {
        const uint32 left = references.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    void VST3_CALL onTimer() override { notify(); }
    void VST3_CALL onFDIsSet(int) override { notify(); }

    // UI thread: no more calls reach the client.
    void detach() { client = nullptr; }

private:
    void notify()
    {
        if (client)
            client->onUiTimer();
    }

    UiTimer::Client* client;  // UI thread only
    std::atomic<uint32> references{1};
};

class RunLoopTimer final : public UiTimer {
public:
    RunLoopTimer(linux_ui::IRunLoop* loop, UiTimer::Client& client) : runLoop(loop), handler(new RunLoopHandler(client))
    {
    }
    ~RunLoopTimer() override
    {
        handler->detach();
        if (timing)
            runLoop->unregisterTimer(handler);
        if (watching)
            runLoop->unregisterEventHandler(handler);
        handler->release();
        runLoop->release();
    }

    bool begin(unsigned periodMs, int descriptor)
    {
        timing = runLoop->registerTimer(handler, periodMs) == kResultOk;
        if (descriptor >= 0)
            watching = runLoop->registerEventHandler(handler, descriptor) == kResultOk;
        return timing || watching;
    }

private:
    linux_ui::IRunLoop* runLoop;
    RunLoopHandler* handler;
    bool timing = false;
    bool watching = false;
};

}  // namespace

std::unique_ptr<UiTimer> UiTimer::start(FUnknown* source, Client& client, unsigned periodMs, int descriptor)
{
    linux_ui::IRunLoop* loop = queryHost<linux_ui::IRunLoop>(source);
    if (!loop)
        return nullptr;
    auto timer = std::make_unique<RunLoopTimer>(loop, client);
    if (!timer->begin(periodMs, descriptor))
        return nullptr;
    return timer;
}
