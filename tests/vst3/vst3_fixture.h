// What the VST 3 tests share: the built module loaded as a host loads it (dlopen, ModuleEntry,
// GetPluginFactory), instances created through its factory by our host sequence, a test
// signal, block-wise rendering with changes at given frames, and the VST 2 effect rendering
// the same input for comparison.
#pragma once

#include "stereo_signal.h"
#include "host/formats/vst3/hosting/hosted_instance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst3_test {

using namespace vst3_hosting;

// The module, loaded once for the whole test program (hosts keep modules loaded as well).
class Module {
public:
    static Module& shared();
    IPluginFactory* factory() const { return pluginFactory; }
    void* symbol(const char* name) const;
    const std::string& path() const { return modulePath; }

private:
    Module();
    std::string modulePath;
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
};

std::unique_ptr<HostedInstance> makeInstance();

using test::firstDifference;
using test::renderVst2With;
using test::Stereo;
using test::testSignal;

// A change at an absolute frame of the rendering.
struct TimedChange {
    std::int64_t frame;
    ParamID id;
    double value;
};

// Renders input through instance in blocks of blockSize (started at 44.1 kHz); each change
// goes into the block holding its frame, at its offset there. inPlace: the outputs are the
// input buffers.
Stereo renderVst3(HostedInstance& instance, const Stereo& input, int blockSize,
                  const std::vector<TimedChange>& changes = {}, bool inPlace = false);
// Settings (index, normalised float) given before the first block, as a host would.
Stereo renderVst3With(const Stereo& input, const std::vector<std::pair<int, float>>& settings, int blockSize = 512,
                      int program = -1);

}  // namespace vst3_test
