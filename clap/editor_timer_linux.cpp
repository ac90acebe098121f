// The Linux timer: the host's own timer and descriptor watch (timer-support and
// posix-fd-support), which it calls back on its main thread through the plug-in.
#include "clap/editor_timer.h"

#include "clap/grain_shift_clap.h"

namespace grain_shift_clap {

namespace {

// Holds the services and the client by reference, so both must outlive the timer; its destructor
// still calls through the services.
class HostTimer final : public EditorTimer {
public:
    HostTimer(const clap_host* h, const HostServices& s, Client& c) : host(h), services(s), client(c) {}
    ~HostTimer() override
    {
        // Only what the host accepted in begin is given back.
        if (timing)
            services.timers->unregister_timer(host, timerId);
        if (descriptor >= 0)
            services.descriptors->unregister_fd(host, descriptor);
    }

    bool begin(unsigned periodMs, int watched)
    {
        timing = services.timers->register_timer(host, periodMs, &timerId);
        // A missing or refused watch is no failure: descriptor stays -1 and the periodic timer
        // alone drives the client.
        if (watched >= 0 && services.descriptors &&
            services.descriptors->register_fd(host, watched, CLAP_POSIX_FD_READ))
            descriptor = watched;
        return timing;
    }

    void hostTimer(clap_id id) override
    {
        // Until registration succeeds no ID counts as ours, not even one equal to the initial
        // timerId.
        if (timing && id == timerId)
            client.onEditorTimer();
    }
    void hostDescriptor(int fd) override
    {
        // Without the first test, an fd of -1 would match the -1 that means no watch.
        if (fd >= 0 && fd == descriptor)
            client.onEditorTimer();
    }

private:
    const clap_host* host;
    const HostServices& services;
    Client& client;
    bool timing = false;
    clap_id timerId = CLAP_INVALID_ID;
    int descriptor = -1;
};

}  // namespace

bool EditorTimer::available(const HostServices& services) { return services.timers != nullptr; }

std::unique_ptr<EditorTimer> EditorTimer::start(const clap_host* host, const HostServices& services, Client& client,
                                                unsigned periodMs, int descriptor)
{
    if (!services.timers)
        return nullptr;
    auto timer = std::make_unique<HostTimer>(host, services, client);
    // On a refused timer the object is destroyed here, which also unregisters a watch that begin
    // did get.
    if (!timer->begin(periodMs, descriptor))
        return nullptr;
    return timer;
}

}  // namespace grain_shift_clap
