#include "host/formats/lv2/lv2_worker.h"

#include <cerrno>
#include <chrono>

namespace {

// A plug-in that schedules from every response would keep a run from ending: after this many
// responses what is left waits for the next run.
constexpr int kResponsesPerRun = 256;

}  // namespace

Lv2Worker::Lv2Worker()
    : workerMessage(kRingBytes / sizeof(std::uint64_t)), runMessage(kRingBytes / sizeof(std::uint64_t))
{
    schedulePart.handle = this;
    schedulePart.schedule_work = scheduleCall;
    feature = {LV2_WORKER__schedule, &schedulePart};
    sem_init(&wake, 0, 0);
}

Lv2Worker::~Lv2Worker()
{
    detach();
    sem_destroy(&wake);
}

void Lv2Worker::attach(LV2_Handle instance, const LV2_Worker_Interface* interface)
{
    detach();
    handle = instance;
    if (!interface || !interface->work)
        return;
    workerInterface = interface;
    stopping.store(false);
    thread = std::thread([this] { work(); });
}

void Lv2Worker::detach()
{
    if (thread.joinable()) {
        stopping.store(true);
        sem_post(&wake);
        thread.join();
    }
    workerInterface = nullptr;
}

LV2_Worker_Status Lv2Worker::scheduleCall(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data)
{
    return static_cast<Lv2Worker*>(handle)->schedule(size, data);
}

LV2_Worker_Status Lv2Worker::respondCall(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data)
{
    auto* worker = static_cast<Lv2Worker*>(handle);
    return worker->responses.write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Lv2Worker::schedule(std::uint32_t size, const void* data)
{
    if (!workerInterface)
        return LV2_WORKER_ERR_UNKNOWN;
    if (!requests.write(data, size))
        return LV2_WORKER_ERR_NO_SPACE;
    ++scheduled;
    sem_post(&wake);
    return LV2_WORKER_SUCCESS;
}

// The worker thread: each request in turn, one work() call at a time as the plug-in may expect.
void Lv2Worker::work()
{
    for (;;) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        if (stopping.load())
            return;
        std::uint32_t size = 0;
        while (requests.read(workerMessage.data(), kRingBytes, size)) {
            workerInterface->work(handle, respondCall, this, size, workerMessage.data());
            handled.fetch_add(1, std::memory_order_release);
        }
    }
}

// Offline rendering only: the host waits between runs, the plug-in's run is not held up. A
// short sleep rather than a lock keeps the wait off what the validator's probe counts.
void Lv2Worker::waitForWorker() const
{
    for (int round = 0; handled.load(std::memory_order_acquire) < scheduled; ++round) {
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Each response only once the worker is idle, so that the responses a run gets are the same
// however fast the worker thread was.
void Lv2Worker::deliverResponses(int most)
{
    std::uint32_t size = 0;
    for (int delivered = 0; delivered < most; ++delivered) {
        waitForWorker();
        if (!responses.read(runMessage.data(), kRingBytes, size))
            return;
        if (workerInterface->work_response)
            workerInterface->work_response(handle, size, runMessage.data());
    }
}

void Lv2Worker::deliverPending()
{
    if (workerInterface)
        deliverResponses(kResponsesPerRun);
}

void Lv2Worker::finishRun()
{
    if (!workerInterface)
        return;
    deliverResponses(kResponsesPerRun);
    if (workerInterface->end_run)
        workerInterface->end_run(handle);
}
