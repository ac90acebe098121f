// The CLAP module through its binary interface, loaded as a host loads it, in blocks of 64,
// 512 and 4096 frames with the settings of the throughput figures (8 voices, +7 semitones,
// 30.9 ms grains): without events, and with a value every 64 frames (the block split at each,
// as sample-accurate automation has it). Beside bench_plugin_blocks' VST 2 figures, the
// difference is what the CLAP adapter adds.
#include "bench_support.h"
#include "clap/clap_abi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kFrames = 1 << 16;  // a second and a half of noise, read round and round

const void* CLAP_ABI noExtension(const clap_host*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap_host*) {}
const clap_host kHost = {CLAP_VERSION, nullptr, "bench", "", "", "1", noExtension, noRequest, noRequest, noRequest};

struct Events {
    std::vector<clap_event_param_value> values;
    clap_input_events list{this, size, get};
    static std::uint32_t CLAP_ABI size(const clap_input_events* l)
    {
        return static_cast<std::uint32_t>(static_cast<const Events*>(l->ctx)->values.size());
    }
    static const clap_event_header* CLAP_ABI get(const clap_input_events* l, std::uint32_t i)
    {
        return &static_cast<const Events*>(l->ctx)->values[i].header;
    }
};
bool CLAP_ABI dropEvent(const clap_output_events*, const clap_event_header*) { return true; }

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

clap_event_param_value valueEvent(std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

void run(benchmark::State& state, bool automated)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const clap_plugin* plugin = factory().create_plugin(&factory(), &kHost, "com.kelvaro.veltrana");
    plugin->init(plugin);
    plugin->activate(plugin, bench::kRate, 1, block);
    plugin->start_processing(plugin);
    Events settings;
    settings.values = {valueEvent(0, 0, 8.0), valueEvent(0, 3, 7.0)};
    Events automation;
    for (std::uint32_t at = 0; automated && at < block; at += 64)
        automation.values.push_back(valueEvent(at, 4, (at / 64 % 2) ? 3.0 : -3.0));  // Fine, +-3 cents

    static const bench::Stereo in = bench::noise(kFrames + 4096);
    bench::Stereo out{std::vector<float>(block), std::vector<float>(block)};
    float* outs[2] = {out.l.data(), out.r.data()};
    const clap_output_events dropped{nullptr, dropEvent};
    clap_audio_buffer input{nullptr, nullptr, 2, 0, 0};
    clap_audio_buffer output{outs, nullptr, 2, 0, 0};
    clap_process p{0, block, nullptr, &input, &output, 1, 1, &settings.list, &dropped};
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
