// What the LV2 back end's worker costs a run: the end of a run for a plug-in that has the
// worker interface and scheduled nothing (the usual run), and a request of 16, 256 or 4096
// bytes scheduled in the run, worked on the worker's thread and answered before the run
// ends (schedule, the hand-over to the thread and back, work_response, end_run), as the
// offline commands wait for it. The stand-in plug-in answers each request with its bytes.
#include "host/formats/lv2/lv2_worker.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

LV2_Worker_Status echo(LV2_Handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to,
                       std::uint32_t size, const void* data)
{
    return respond(to, size, data);
}

LV2_Worker_Status take(LV2_Handle handle, std::uint32_t size, const void*)
{
    *static_cast<std::uint64_t*>(handle) += size;
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status endRun(LV2_Handle) { return LV2_WORKER_SUCCESS; }

const LV2_Worker_Interface kEcho = {echo, take, endRun};

void BM_RunEndWithNothingScheduled(benchmark::State& state)
{
    std::uint64_t received = 0;
    Lv2Worker worker;
    worker.attach(&received, &kEcho);
    for (auto _ : state) {
        worker.deliverPending();
        worker.finishRun();
    }
    worker.detach();
}
BENCHMARK(BM_RunEndWithNothingScheduled);

void BM_RequestAnsweredBeforeTheRunEnds(benchmark::State& state)
{
    std::uint64_t received = 0;
    const std::vector<std::uint8_t> request(static_cast<std::size_t>(state.range(0)), 0x5a);
    Lv2Worker worker;
    worker.attach(&received, &kEcho);
    for (auto _ : state) {
        worker.deliverPending();
        worker.schedule(static_cast<std::uint32_t>(request.size()), request.data());
        worker.finishRun();
    }
    worker.detach();
    if (received != request.size() * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("a response went missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(received));
}
BENCHMARK(BM_RequestAnsweredBeforeTheRunEnds)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
