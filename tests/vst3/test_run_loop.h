// A host's GUI loop for the tests: a frame that is also its run loop (as Ardour's is), and a
// component handler that is one too (as Ardour's is on Linux), driven by run() in place of
// the host's main loop.
#pragma once

#include "vst3_fixture.h"

#include <poll.h>

#include <chrono>
#include <vector>

namespace vst3_test {

// Holding: whether it keeps references on the handlers it is given (the SDK's editor host
// does, Ardour does not).
template <typename... Others>
class TestRunLoop : public HostObject<Others..., linux_ui::IRunLoop> {
public:
    explicit TestRunLoop(bool holding) : holdsReferences(holding) {}

    tresult VST3_CALL registerEventHandler(linux_ui::IEventHandler* handler, int fd) override
    {
        if (!handler || fd < 0)
            return kInvalidArgument;
        for (const Watch& w : watches)
            if (w.fd == fd)
                return kInvalidArgument;  // one handler per descriptor, as Ardour has it
        if (holdsReferences)
            handler->addRef();
        watches.push_back({handler, fd});
        return kResultOk;
    }
    tresult VST3_CALL unregisterEventHandler(linux_ui::IEventHandler* handler) override
    {
        return drop(watches, handler);
    }
    tresult VST3_CALL registerTimer(linux_ui::ITimerHandler* handler, uint64 milliseconds) override
    {
        if (!handler || milliseconds == 0)
            return kInvalidArgument;
        if (holdsReferences)
            handler->addRef();
        timers.push_back({handler, static_cast<int>(milliseconds)});
        return kResultOk;
    }
    tresult VST3_CALL unregisterTimer(linux_ui::ITimerHandler* handler) override { return drop(timers, handler); }

    // The host's GUI loop for a while: descriptors with input and timers, as they come.
    void run(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            std::vector<pollfd> fds;
            for (const Watch& w : watches)
                fds.push_back({w.fd, POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
            for (std::size_t i = 0; i < fds.size() && i < watches.size(); ++i)
                if (fds[i].revents & POLLIN) {
                    ++descriptorCalls;
                    watches[i].handler->onFDIsSet(watches[i].fd);
                }
            for (std::size_t i = 0; i < timers.size(); ++i) {
                ++timerCalls;
                timers[i].handler->onTimer();
            }
        } while (std::chrono::steady_clock::now() < end);
    }

    std::size_t registrations() const { return watches.size() + timers.size(); }
    int descriptorCalls = 0;
    int timerCalls = 0;

private:
    struct Watch {
        linux_ui::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        linux_ui::ITimerHandler* handler;
        int period;
    };
    template <typename List, typename Handler>
    tresult drop(List& list, Handler* handler)
    {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->handler == handler) {
                list.erase(it);
                if (holdsReferences)
                    handler->release();
                return kResultOk;
            }
        }
        return kInvalidArgument;
    }
    bool holdsReferences;
    std::vector<Watch> watches;
    std::vector<Timer> timers;
};

class TestFrame final : public TestRunLoop<IPlugFrame> {
public:
    using TestRunLoop::TestRunLoop;
    tresult VST3_CALL resizeView(IPlugView*, ViewRect* size) override
    {
        if (size)
            resizes.push_back(*size);
        return kResultOk;
    }
    std::vector<ViewRect> resizes;  // every size the view asked for, in order
};

}  // namespace vst3_test
