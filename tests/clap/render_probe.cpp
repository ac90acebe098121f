// A tiny CLAP host for comparing builds across platforms: loads a .clap as hosts do, prints
// its descriptor and parameters with their texts, and renders a fixed signal (made without
// the maths library, so every platform makes the same samples) in blocks, with plain values
// at given frames, into a raw file of interleaved 32-bit floats. The same source builds for
// Linux and, with MinGW-w64, for Windows (run under Wine).
//
//   clap_render_probe MODULE OUTPUT.raw BLOCK [ID=VALUE@FRAME ...]
#include "clap/clap_abi.h"
#include "tests/clap/value_events.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Drives one plug-in through its life in a fixed order: the arguments are parsed first, then the
// module is loaded, the descriptor and parameters printed, the whole input made, and the blocks
// processed one after another into full-length output buffers. Bad arguments end the run with 2
// and a failing plug-in step with 1, both before the output file is opened, so a failed render
// leaves an existing file untouched.
constexpr std::uint32_t kFrames = 48000;

// The host offers no extensions whatever ID is asked for, and the three request callbacks do
// nothing, so a plug-in that asks for a restart or a callback never gets one here.
const void* CLAP_ABI noExtension(const clap_host*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap_host*) {}

// The frame counts from the start of the whole rendering, not from a block.
struct Value {
    std::uint32_t frame;
    clap_id id;
    double value;
};


// The exported symbol is a struct, not a function, hence the cast to an object pointer. The module
// is never unloaded, so pointers into it hold until the process ends.
const clap_plugin_entry* loadEntry(const char* path)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    return module ? reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(module, "clap_entry")) : nullptr;
#else
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return module ? static_cast<const clap_plugin_entry*>(dlsym(module, "clap_entry")) : nullptr;
#endif
}

// Two saw-like tones and noise, from integers only.
void makeInput(std::vector<float>& left, std::vector<float>& right)
{
    std::uint32_t noise = 12345;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and 16777216 is 2^24, so the quotient lies in [0, 1)
        // and n in [-0.025, 0.025).
        const float n = (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.05f;
        // The periods differ (200 and 133 frames) and the noise has opposite signs, so swapped or
        // merged channels show in the output.
        left[i] = static_cast<float>(i % 200) / 200.0f - 0.5f + n;
        right[i] = static_cast<float>(i % 133) / 166.0f - 0.4f - n;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: clap_render_probe MODULE OUTPUT.raw BLOCK [ID=VALUE@FRAME ...]\n");
        return 2;
    }
    const auto block = static_cast<std::uint32_t>(std::atoi(argv[3]));
    std::vector<Value> values;
    for (int a = 4; a < argc; ++a) {
        Value v{};
        unsigned id = 0;
        if (std::sscanf(argv[a], "%u=%lf@%u", &id, &v.value, &v.frame) != 3) {
            std::fprintf(stderr, "not ID=VALUE@FRAME: %s\n", argv[a]);
            return 2;
        }
        v.id = id;
        values.push_back(v);
    }
    const clap_plugin_entry* entry = loadEntry(argv[1]);
    if (!entry || !entry->init(argv[1])) {
        std::fprintf(stderr, "%s: no CLAP module\n", argv[1]);
        return 1;
    }
    const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor* d = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    if (!d)
        return 1;
    std::printf("plug-in %s \"%s\" by %s, version %s\n", d->id, d->name, d->vendor, d->version);
    const clap_host host = {CLAP_VERSION, nullptr, "clap_render_probe", "", "", "1",
                            noExtension, noRequest, noRequest, noRequest};
    const clap_plugin* plugin = factory->create_plugin(factory, &host, d->id);
    if (!plugin || !plugin->init(plugin))
        return 1;
    const auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    // A plug-in without the parameter extension prints no parameters and is still rendered.
    for (std::uint32_t i = 0; params && i < params->count(plugin); ++i) {
        clap_param_info info{};
        params->get_info(plugin, i, &info);
        char low[64], high[64];
        params->value_to_text(plugin, info.id, info.min_value, low, sizeof low);
        params->value_to_text(plugin, info.id, info.max_value, high, sizeof high);
        // 17 significant digits tell any two doubles apart, so even a last-bit difference between
        // builds shows in the text.
        std::printf("param %u %s flags %u: %.17g to %.17g (\"%s\" to \"%s\"), start %.17g\n", info.id, info.name,
                    info.flags, info.min_value, info.max_value, low, high, info.default_value);
    }

    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    makeInput(inL, inR);
    if (!plugin->activate(plugin, 44100.0, 1, block) || !plugin->start_processing(plugin))
        return 1;
    clap_test::ValueEvents events;
    for (std::uint32_t start = 0; start < kFrames; start += block) {
        // The last block may be short: with blocks of 512, 93 full ones leave 384 frames. Hence
        // the minimum of 1 given to activate.
        const std::uint32_t frames = kFrames - start < block ? kFrames - start : block;
        events.values.clear();
        for (const Value& v : values) {
            // Each value falls into at most one block, its time made relative to that block: with
            // blocks of 512, frame 1000 goes to the block at 512 as offset 488. Frames from 48000
            // on are never sent.
            if (v.frame < start || v.frame >= start + frames)
                continue;
            events.values.push_back(clap_test::valueEvent(v.frame - start, v.id, v.value));
        }
        float* in[2] = {inL.data() + start, inR.data() + start};
        float* outs[2] = {outL.data() + start, outR.data() + start};
        clap_audio_buffer input{in, nullptr, 2, 0, 0};
        clap_audio_buffer output{outs, nullptr, 2, 0, 0};
        const clap_process p{static_cast<std::int64_t>(start), frames, nullptr, &input, &output, 1, 1,
                             &events.list, &clap_test::kDroppedEvents};
        if (plugin->process(plugin, &p) != CLAP_PROCESS_CONTINUE)
            return 1;
    }
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();

    // Binary mode matters on Windows, where text mode would expand every 0x0A byte among the
    // samples.
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file)
        return 1;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        std::fwrite(&outL[i], sizeof(float), 1, file);
        std::fwrite(&outR[i], sizeof(float), 1, file);
    }
    std::fclose(file);
    std::printf("rendered %u frames in blocks of %u with %zu values\n", kFrames, block, values.size());
    return 0;
}
