/*
 * Loads the built module once per process and renders signals through instances made by its
 * factory. The first use of Module::shared, for instance from makeInstance, does the loading and
 * throws if it fails. renderVst3With turns its settings into changes at frame 0 and hands them to
 * renderVst3, which deals input and changes out block by block between start and stop.
 */
#include "vst3_fixture.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <stdexcept>

namespace vst3_test {

Module& Module::shared()
{
    static Module module;
    return module;
}

Module::Module() : modulePath(VELTRANA_VST3_MODULE)
{
    handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("cannot load ") + modulePath + ": " + dlerror());
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    if (!entry || !getFactory || !entry(handle))
        throw std::runtime_error(modulePath + ": no VST 3 module");
    pluginFactory = getFactory();
}

void* Module::symbol(const char* name) const { return dlsym(handle, name); }

std::unique_ptr<HostedInstance> makeInstance()
{
    return std::make_unique<HostedInstance>(Module::shared().factory(), "veltrana tests");
}

Stereo renderVst3(HostedInstance& instance, const Stereo& input, int blockSize, const std::vector<TimedChange>& changes,
                  bool inPlace)
{
    instance.setup(44100.0, blockSize);
    instance.start();
    Stereo output = input;
    Stereo work = input;
    ParameterChanges queue;
    const auto total = static_cast<std::int64_t>(input.frames());
    for (std::int64_t start = 0; start < total; start += blockSize) {
        // The last block may be short: 1200 frames in blocks of 512 give 512, 512 and 176.
        const int frames = static_cast<int>(std::min<std::int64_t>(blockSize, total - start));
        queue.clear();
        // Offsets count from the block's start: with blocks of 512, frame 600 goes into the second
        // block at offset 88.
        for (const TimedChange& c : changes)
            if (c.frame >= start && c.frame < start + frames)
                queue.add(c.id, static_cast<int32>(c.frame - start), c.value);
        const float* in[2] = {work.left.data() + start, work.right.data() + start};
        float* out[2] = {output.left.data() + start, output.right.data() + start};
        // In place, each block overwrites its part of work, so work ends up holding the result.
        if (inPlace) {
            out[0] = work.left.data() + start;
            out[1] = work.right.data() + start;
        }
        EXPECT_EQ(instance.process(in, out, frames, &queue), kResultOk);
    }
    instance.stop();
    return inPlace ? work : output;
}

Stereo renderVst3With(const Stereo& input, const std::vector<std::pair<int, float>>& settings, int blockSize,
                      int program)
{
    auto instance = makeInstance();
    ParameterChanges queue;
    std::vector<TimedChange> changes;
    // Listed before the settings, so at the shared frame 0 the program is queued first; program 3
    // is sent as 3/7, a negative one not at all.
    if (program >= 0)
        changes.push_back({0, kNumParameters + 1, program / 7.0});
    for (auto [index, value] : settings) {
        instance->controller()->setParamNormalized(static_cast<ParamID>(index), value);
        changes.push_back({0, static_cast<ParamID>(index), value});
    }
    return renderVst3(*instance, input, blockSize, changes);
}

}  // namespace vst3_test
