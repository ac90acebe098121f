// What many instances cost in memory, as a host sees it: the built plug-in loaded once
// through its VST 2 entry, then 1, 8, 32 and 64 instances created in one process, each opened
// at 48 kHz with 256-frame blocks and run for 10 s of noise, block by block across all of
// them as a host runs its tracks. Reported per instance: the growth of the process's resident
// memory (read from /proc/self/statm), the minor page faults the audio took, the processing
// time per second of audio while the delay lines go round for the first time (taking their
// pages in) and afterwards, and the time from the entry call through effOpen, the rate, the
// block size and mains on to the end of the first processed block (median and slowest). At
// the start settings (two voices) and with eight voices at 30.9 ms grains.
#include "bench_support.h"
#include "effect/parameters.h"
#include "vst2/aeffect.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kHostRate = 48000.0;
constexpr VstInt32 kBlock = 256;
constexpr int kSeconds = 10;
constexpr std::size_t kNoiseFrames = 1 << 16;
// Blocks until the delay lines have gone round once (262,143 samples): the blocks in which
// the voices take their pages in.
constexpr std::size_t kFirstLapBlocks = 262143 / kBlock + 1;

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstPluginEntry pluginEntry()
{
    static VstPluginEntry entry = [] {
        void* library = dlopen(VELTRANA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<VstPluginEntry>(dlsym(library, "VSTPluginMain")) : nullptr;
    }();
    return entry;
}

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

enum class Setting { start, eightVoices };

struct Instances {
    std::vector<AEffect*> effects;
    std::vector<double> openToFirstBlock;  // microseconds
};

// Creates and opens `count` instances, each processing its first block right away.
Instances openInstances(VstPluginEntry entry, int count, Setting setting, float** ins, float** outs)
{
    using Clock = std::chrono::steady_clock;
    Instances made;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        AEffect* e = entry(host);
        if (!e)
            break;
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kHostRate));
        e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        if (setting == Setting::eightVoices) {
            e->setParameter(e, kNumVoices, 1.0f);
            e->setParameter(e, kGrainSize, 0.1f);  // 30.9 ms
        }
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        e->processReplacing(e, ins, outs, kBlock);
        made.openToFirstBlock.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        made.effects.push_back(e);
    }
    return made;
}

void Instances_(benchmark::State& state, Setting setting)
{
    const int count = static_cast<int>(state.range(0));
    VstPluginEntry entry = pluginEntry();
    if (!entry) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    const bench::Stereo noise = bench::noise(kNoiseFrames + kBlock);
    std::vector<float> outL(kBlock), outR(kBlock);
    float* outs[2] = {outL.data(), outR.data()};
    const std::size_t blocks = static_cast<std::size_t>(kSeconds * kHostRate) / kBlock;

    double perInstance = 0.0;
    double faultsPerInstance = 0.0;
    double firstLap = 0.0;
    double laterLaps = 0.0;
    std::vector<double> openTimes;
    for (auto _ : state) {
        float* first[2] = {const_cast<float*>(noise.l.data()), const_cast<float*>(noise.r.data())};
        const double before = residentMiB();
        Instances made = openInstances(entry, count, setting, first, outs);
        if (static_cast<int>(made.effects.size()) != count) {
            state.SkipWithError("an instance was refused");
            return;
        }
        const long faultsBefore = minorFaults();
        std::size_t at = kBlock;
        double lapSeconds[2] = {};
        for (std::size_t b = 1; b < blocks; ++b) {
            float* ins[2] = {const_cast<float*>(&noise.l[at]), const_cast<float*>(&noise.r[at])};
            const auto start = std::chrono::steady_clock::now();
            for (AEffect* e : made.effects)
                e->processReplacing(e, ins, outs, kBlock);
            lapSeconds[b < kFirstLapBlocks ? 0 : 1] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            at = (at + kBlock) % kNoiseFrames;
        }
        benchmark::DoNotOptimize(outL.data());
        // Milliseconds of processing per second of audio and instance.
        firstLap = lapSeconds[0] * 1e3 / count / ((kFirstLapBlocks - 1) * kBlock / kHostRate);
        laterLaps = lapSeconds[1] * 1e3 / count / ((blocks - kFirstLapBlocks) * kBlock / kHostRate);
        perInstance = (residentMiB() - before) / count;
        faultsPerInstance = static_cast<double>(minorFaults() - faultsBefore) / count;
        openTimes.insert(openTimes.end(), made.openToFirstBlock.begin(), made.openToFirstBlock.end());
        for (AEffect* e : made.effects) {
            e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
    }
    state.counters["MiB_per_instance"] = perInstance;
    state.counters["audio_faults_per_instance"] = faultsPerInstance;
    state.counters["ms_per_s_first_lap"] = firstLap;
    state.counters["ms_per_s_later"] = laterLaps;
    state.counters["open_to_block_us_median"] = bench::median(openTimes);
    state.counters["open_to_block_us_max"] = bench::quantile(openTimes, 1.0);
}

void StartSettings(benchmark::State& state) { Instances_(state, Setting::start); }
void EightVoices(benchmark::State& state) { Instances_(state, Setting::eightVoices); }

}  // namespace

BENCHMARK(StartSettings)->ArgName("instances")->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EightVoices)->ArgName("instances")->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
