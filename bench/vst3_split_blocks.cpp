// The VST 3 plug-in through its binary interface, loaded from the built bundle as hosts load
// it: 512-frame blocks carrying 0 to 256 change points of cheap parameters (DryWet, Spread,
// Fine) spread over the block, so the figures show what splitting a block at its points
// costs beside the sound itself. VELTRANA_BENCH_VST3_MODULE names another module to race
// (an earlier build's, for example).
// The hosting header first: it names VST 3's ParameterInfo, which the table's would hide.
#include "host/formats/vst3/hosting/hosted_instance.h"

#include "bench_support.h"
#include "effect/parameters.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using vst3_hosting::HostedInstance;
using vst3_hosting::ParameterChanges;
using vst3_hosting::ParamID;

constexpr int kBlock = 512;

vst3_hosting::IPluginFactory* factory()
{
    static vst3_hosting::IPluginFactory* shared = [] {
        const char* chosen = std::getenv("VELTRANA_BENCH_VST3_MODULE");
        const std::string path = chosen ? chosen : VELTRANA_VST3_MODULE;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error("cannot load " + path);
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        auto get = reinterpret_cast<vst3_hosting::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (!entry || !get || !entry(handle))
            throw std::runtime_error(path + ": no VST 3 module");
        return get();
    }();
    return shared;
}

void Vst3Block(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    HostedInstance instance(factory(), "veltrana bench");
    instance.setup(bench::kRate, kBlock);
    instance.start();
    const bench::Stereo in = bench::noise(kBlock);
    bench::Stereo out{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    const float* inputs[2] = {in.l.data(), in.r.data()};
    float* outputs[2] = {out.l.data(), out.r.data()};
    // Built before timing: a host's lists are ready when process() is called.
    ParameterChanges changes;
    const ParamID ids[3] = {kDryWet, kSpread, kFine};
    for (int p = 0; p < points; ++p)
        changes.add(ids[p % 3], p * kBlock / (points > 0 ? points : 1), 0.25 + 0.5 * ((p * 7) % 11) / 10.0);
    for (auto _ : state) {
        instance.process(inputs, outputs, kBlock, points > 0 ? &changes : nullptr);
        benchmark::DoNotOptimize(out.l.data());
    }
    bench::reportThroughput(state, kBlock, 2);
    state.counters["points"] = points;
}

}  // namespace

BENCHMARK(Vst3Block)->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK_MAIN();
