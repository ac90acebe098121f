// The host's side of an LV2 plug-in's worker (lv2/worker/worker.h): the schedule feature a
// plug-in calls from run(), a thread of its own that calls the plug-in's work() with each
// request, and the hand-back of work()'s responses to work_response() and end_run() in the
// run context.
//
// Requests and responses travel through two rings reserved at construction, so schedule,
// respond and the delivery allocate, lock and wait for nothing. veltrana-host renders offline:
// after each run it lets the worker finish what that run scheduled and delivers the responses
// before the next run, as offline hosts do, so a rendering does not depend on how fast the
// worker thread was. That wait happens between runs, in the host, never inside the plug-in.
#pragma once

#include "host/formats/lv2/lv2_message_ring.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class Lv2Worker {
public:
    // The room of each ring, in bytes: the largest request or response a plug-in can send is
    // 4 bytes less.
    static constexpr std::uint32_t kRingBytes = 1u << 16;

    Lv2Worker();
    ~Lv2Worker();
    Lv2Worker(const Lv2Worker&) = delete;
    Lv2Worker& operator=(const Lv2Worker&) = delete;

    // The worker#schedule feature, for instantiate (and a state restore). Valid while this lives.
    const LV2_Feature* scheduleFeature() const { return &feature; }

    // UI thread, once the instance exists and before it runs: the plug-in's worker interface
    // (null when it has none, and schedule refuses every request) and the thread that works.
    void attach(LV2_Handle instance, const LV2_Worker_Interface* interface);
    // UI thread, before the instance is freed: stops the thread; work() is not called again.
    void detach();

    // The run context (the plug-in's run() and work_response()), or a state restore: queues a
    // request for work(). Neither allocates, locks nor waits.
    LV2_Worker_Status schedule(std::uint32_t size, const void* data);

    // The run context, after run(): waits for the worker thread to handle every request
    // scheduled so far, hands each response to work_response() (which may schedule more,
    // handled in the same way, up to 256 responses a run), then calls end_run().
    void finishRun();
    // The run context, before run(), or before a state is saved: responses to work scheduled
    // outside a run (a state restore), handed over so that the run or the state sees them.
    void deliverPending();

private:
    static LV2_Worker_Status scheduleCall(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data);
    static LV2_Worker_Status respondCall(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data);
    void work();
    void waitForWorker() const;
    void deliverResponses(int most);

    LV2_Worker_Schedule schedulePart{};
    LV2_Feature feature{};
    Lv2MessageRing requests{kRingBytes};   // written in the run context, read by the worker thread
    Lv2MessageRing responses{kRingBytes};  // written by the worker thread, read in the run context
    std::vector<std::uint64_t> workerMessage, runMessage;  // one message each, as 8-byte aligned room
    LV2_Handle handle = nullptr;
    const LV2_Worker_Interface* workerInterface = nullptr;
    std::uint64_t scheduled = 0;             // requests queued: by run() and restore, one thread here
    std::atomic<std::uint64_t> handled{0};   // written by the worker thread, read in the run context
    std::atomic<bool> stopping{false};       // written by the UI thread, read by the worker thread
    sem_t wake{};                            // posted once per request and to stop
    std::thread thread;
};
