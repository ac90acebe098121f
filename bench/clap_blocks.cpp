// The CLAP module through its binary interface, loaded as a host loads it, in blocks of 64,
// 512 and 4096 frames with the settings of the throughput figures (8 voices, +7 semitones,
// 30.9 ms grains): without events, and with a value every 64 frames (the block split at each,
// as sample-accurate automation has it). Beside bench_plugin_blocks' VST 2 figures, the
// difference is what the CLAP adapter adds.
#include "bench_support.h"
#include "clap/clap_abi.h"
#include "tests/clap/value_events.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using clap_test::ValueEvents;
using clap_test::valueEvent;

constexpr std::size_t kFrames = 1 << 16;  // a second and a half of noise, read round and round

const void* CLAP_ABI noExtension(const clap_host*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap_host*) {}
const clap_host kHost = {CLAP_VERSION, nullptr, "bench", "", "", "1", noExtension, noRequest, noRequest, noRequest};


const clap_plugin_factory& factory()
{
    static const clap_plugin_factory* f = [] {
        void* module = dlopen(VELTRANA_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        const auto* entry = module ? static_cast<const clap_plugin_entry*>(dlsym(module, "clap_entry")) : nullptr;
        if (!entry || !entry->init(VELTRANA_CLAP_PATH)) {
            std::fprintf(stderr, "cannot load %s\n", VELTRANA_CLAP_PATH);
            std::exit(1);
        }
        return static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }();
    return *f;
}

void run(benchmark::State& state, bool automated)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const clap_plugin* plugin = factory().create_plugin(&factory(), &kHost, "com.kelvaro.veltrana");
    plugin->init(plugin);
    plugin->activate(plugin, bench::kRate, 1, block);
    plugin->start_processing(plugin);
    ValueEvents settings;
    settings.values = {valueEvent(0, 0, 8.0), valueEvent(0, 3, 7.0)};
    ValueEvents automation;
    for (std::uint32_t at = 0; automated && at < block; at += 64)
        automation.values.push_back(valueEvent(at, 4, (at / 64 % 2) ? 3.0 : -3.0));  // Fine, +-3 cents

    static const bench::Stereo in = bench::noise(kFrames + 4096);
    bench::Stereo out{std::vector<float>(block), std::vector<float>(block)};
    float* outs[2] = {out.l.data(), out.r.data()};
    clap_audio_buffer input{nullptr, nullptr, 2, 0, 0};
    clap_audio_buffer output{outs, nullptr, 2, 0, 0};
    clap_process p{0, block, nullptr, &input, &output, 1, 1, &settings.list, &clap_test::kDroppedEvents};
    std::size_t at = 0;
    float* ins[2] = {const_cast<float*>(&in.l[0]), const_cast<float*>(&in.r[0])};
    input.data32 = ins;
    plugin->process(plugin, &p);
    p.in_events = &automation.list;
    for (auto _ : state) {
        ins[0] = const_cast<float*>(&in.l[at]);
        ins[1] = const_cast<float*>(&in.r[at]);
        plugin->process(plugin, &p);
        benchmark::DoNotOptimize(out.l.data());
        at = (at + block) % kFrames;
        p.steady_time += block;
    }
    bench::reportThroughput(state, static_cast<double>(block), 8);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

void Clap(benchmark::State& state) { run(state, false); }
void ClapAutomatedEvery64(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(Clap)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ClapAutomatedEvery64)->ArgName("frames")->Arg(64)->Arg(512)->Arg(4096);

BENCHMARK_MAIN();
