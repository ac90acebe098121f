/*
 * Answers a plug-in editor's requests from the host's side. A size the view asks for is confirmed
 * to it at once and stored until the host collects it with takeAskedSize(). Outside Windows the
 * frame also keeps lists of descriptor watches and timers, which serve() checks once per call
 * without waiting, so the host has to call it regularly.
 */
#include "host/formats/vst3/vst3_editor_frame.h"

#include <algorithm>
#include <utility>

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace vst3_hosting {

EditorFrame::~EditorFrame()
{
#if !defined(_WIN32)
    for (const Watch& w : watches)
        w.handler->release();
    for (const Timer& t : timers)
        t.handler->release();
#endif
}

tresult EditorFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Empty or inverted rectangles are refused, so a stored size is always positive and 0 by 0 can
    // mean that nothing was asked.
    if (!view || !newSize || newSize->right <= newSize->left || newSize->bottom <= newSize->top)
        return kInvalidArgument;
    // Only the extent is kept: left 10 and right 810 give a width of 800. A later request
    // overwrites one not yet collected.
    askedWidth = newSize->right - newSize->left;
    askedHeight = newSize->bottom - newSize->top;
    // The host's window takes the size at the next idle; the view learns it now, as hosts tell it.
    view->onSize(newSize);
    return kResultTrue;
}

std::pair<int, int> EditorFrame::takeAskedSize()
{
    return {std::exchange(askedWidth, 0), std::exchange(askedHeight, 0)};
}

#if !defined(_WIN32)

namespace {

// Drops every registration of handler from the list and the reference each held.
template <typename Entry, typename Handler>
tresult unregister(std::vector<Entry>& entries, Handler* handler)
{
    const auto gone =
        std::remove_if(entries.begin(), entries.end(), [handler](const Entry& e) { return e.handler == handler; });
    if (gone == entries.end())
        return kInvalidArgument;
    for (auto e = gone; e != entries.end(); ++e)
        e->handler->release();
    entries.erase(gone, entries.end());
    return kResultOk;
}

}  // namespace

tresult EditorFrame::registerEventHandler(linux_ui::IEventHandler* handler, int fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    handler->addRef();
    watches.push_back({handler, fd});
    return kResultOk;
}

tresult EditorFrame::unregisterEventHandler(linux_ui::IEventHandler* handler) { return unregister(watches, handler); }

tresult EditorFrame::registerTimer(linux_ui::ITimerHandler* handler, uint64 milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    handler->addRef();
    // The clock starts at registration, so the first tick comes a full period later, not in the
    // next round.
    timers.push_back({handler, std::chrono::milliseconds(milliseconds), std::chrono::steady_clock::now()});
    return kResultOk;
}

tresult EditorFrame::unregisterTimer(linux_ui::ITimerHandler* handler) { return unregister(timers, handler); }

void EditorFrame::serve()
{
    // Copies, every handler in them held until the round ends: a handler may unregister
    // itself or others.
    const std::vector<Watch> watched = watches;
    std::vector<linux_ui::ITimerHandler*> due;
    const auto now = std::chrono::steady_clock::now();
    // Works on the stored timers, not a copy, because the firing time must persist. It is set to
    // now, so missed ticks are not made up: a 16 ms timer served after 50 ms fires once, then
    // again 16 ms later at the earliest.
    for (Timer& t : timers)
        if (now - t.fired >= t.period) {
            t.fired = now;
            due.push_back(t.handler);
        }
    // All references are taken before the first callback runs, since any callback may drop the
    // registration that kept another handler alive.
    for (const Watch& w : watched)
        w.handler->addRef();
    for (linux_ui::ITimerHandler* handler : due)
        handler->addRef();
    std::vector<pollfd> polled;
    for (const Watch& w : watched)
        polled.push_back({w.fd, POLLIN, 0});
    // A timeout of 0 makes poll return at once, so the UI thread never blocks here.
    if (!polled.empty() && poll(polled.data(), polled.size(), 0) > 0)
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (polled[i].revents != 0)
                watched[i].handler->onFDIsSet(watched[i].fd);
    for (linux_ui::ITimerHandler* handler : due)
        handler->onTimer();
    for (const Watch& w : watched)
        w.handler->release();
    for (linux_ui::ITimerHandler* handler : due)
        handler->release();
}

#else

void EditorFrame::serve() {}

#endif

}  // namespace vst3_hosting
