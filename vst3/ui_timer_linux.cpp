// The Linux timer: the host's run loop (Linux::IRunLoop), asked of the context given to
// initialize. Hosts that do not hold references on handlers (Ardour) rely on us to unregister
// before the handler goes: the destructor does.
#include "vst3/ui_timer.h"

#include <atomic>

namespace {

using namespace vst3;

class RunLoopTimer final : public UiTimer, public linux_ui::ITimerHandler {
public:
    RunLoopTimer(linux_ui::IRunLoop* loop, UiTimer::Client& owner) : runLoop(loop), client(owner) {}
    ~RunLoopTimer() override
    {
        runLoop->unregisterTimer(this);
        runLoop->release();
    }

    bool begin(unsigned periodMs) { return runLoop->registerTimer(this, periodMs) == kResultOk; }

    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (answerInterface<FUnknown>(iid, this, obj) || answerInterface<linux_ui::ITimerHandler>(iid, this, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    // Owned by its UiTimer holder; the host's references are counted for show only.
    uint32 VST3_CALL addRef() override { return ++references; }
    uint32 VST3_CALL release() override { return --references; }

    void VST3_CALL onTimer() override { client.onUiTimer(); }

private:
    linux_ui::IRunLoop* runLoop;
    UiTimer::Client& client;
    std::atomic<uint32> references{1};
};

}  // namespace

std::unique_ptr<UiTimer> UiTimer::start(FUnknown* hostContext, Client& client, unsigned periodMs)
{
    linux_ui::IRunLoop* loop = queryHost<linux_ui::IRunLoop>(hostContext);
    if (!loop)
        return nullptr;
    auto timer = std::make_unique<RunLoopTimer>(loop, client);
    if (!timer->begin(periodMs))
        return nullptr;  // the destructor unregisters (harmless) and lets go of the loop
    return timer;
}
