// The worst audio block under a parameter storm: this thread processes 512-frame blocks
// through the plug-in's processReplacing (8 voices in every program) while a second thread
// sweeps GrainSize, Window and Coarse and selects programs as fast as it can. Reports the
// quiet median block time, and the median, 99.9th percentile and maximum under the storm.
#include "bench_support.h"
#include "vst2/grain_shift_effect.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Answers the effect's version query with 2400, the VST 2.4 interface, and returns 0 for any other
// opcode, so the effect gets no further host service here.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kBlock = 512;

// Returns one wall-clock duration in seconds per block, in call order. The buffers are static and
// reused across calls, so only one thread may run this; the storm thread touches settings alone.
std::vector<double> blockTimes(AEffect* e, int blocks)
{
    static const bench::Stereo in = bench::noise(kBlock);
    static bench::Stereo out{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ins[2] = {const_cast<float*>(in.l.data()), const_cast<float*>(in.r.data())};
    float* outs[2] = {out.l.data(), out.r.data()};
    std::vector<double> times(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        const auto start = std::chrono::steady_clock::now();
        e->processReplacing(e, ins, outs, kBlock);
        times[static_cast<std::size_t>(b)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return times;
}

void Storm(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    AEffect* e = createGrainShiftEffect(host);
    // Voices and pitch are set again after selecting each program, because the storm switches
    // programs and a switch must not change the amount of work per block.
    for (int p = 0; p < kNumPrograms; ++p) {
        e->dispatcher(e, effSetProgram, 0, p, nullptr, 0.0f);
        e->setParameter(e, kNumVoices, 1.0f);
        e->setParameter(e, kCoarse, 0.65f);
    }
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    // A plain long is enough: only the storm thread writes it, and this thread reads it after
    // join().
    long changes = 0;
    for (auto _ : state) {
        blockTimes(e, 2000);  // warm
        const std::vector<double> quiet = blockTimes(e, blocks);
        std::atomic<bool> stop{false};
        std::thread storm([&] {
            // Relaxed order suffices because the flag only ends the loop; join() is what makes the
            // count visible.
            for (long k = 0; !stop.load(std::memory_order_relaxed); ++k) {
                // Runs from 0 to 1 inclusive and wraps: k = 996 gives 1.0, k = 997 gives 0 again.
                const float sweep = static_cast<float>(k % 997) / 996.0f;
                e->setParameter(e, kGrainSize, sweep);
                e->setParameter(e, kWindow, 1.0f - sweep);
                e->setParameter(e, kCoarse, sweep);
                if (k % 4 == 0)
                    e->dispatcher(e, effSetProgram, 0, k % kNumPrograms, nullptr, 0.0f);
                // Three setter calls, plus one on passes that also select a program, so four
                // passes count 13 changes.
                changes += 3 + (k % 4 == 0);
            }
        });
        const std::vector<double> stormy = blockTimes(e, blocks);
        stop.store(true);
        storm.join();

        double total = 0.0;
        for (double t : stormy)
            total += t;
        // Only the stormy blocks count as the benchmark's time; warm-up and quiet blocks are left
        // out.
        state.SetIterationTime(total);
        const double quietMedian = bench::median(quiet);
        state.counters["quiet_median_us"] = quietMedian * 1e6;
        state.counters["storm_median_us"] = bench::median(stormy) * 1e6;
        state.counters["storm_p999_us"] = bench::quantile(stormy, 0.999) * 1e6;
        state.counters["storm_max_us"] = bench::quantile(stormy, 1.0) * 1e6;
        state.counters["quiet_p999_us"] = bench::quantile(quiet, 0.999) * 1e6;
        state.counters["quiet_max_us"] = bench::quantile(quiet, 1.0) * 1e6;
        state.counters["max_over_quiet_median"] = bench::quantile(stormy, 1.0) / quietMedian;
        state.counters["p999_over_quiet_median"] = bench::quantile(stormy, 0.999) / quietMedian;
        state.counters["changes"] = static_cast<double>(changes);
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

// One iteration already measures 20000 quiet and 20000 stormy blocks, which leaves about 20 blocks
// above the 99.9th percentile.
BENCHMARK(Storm)->ArgName("blocks")->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
