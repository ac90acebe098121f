// The CLAP module's one export, clap_entry: init and deinit counted (hosts may nest them,
// Qtractor once per plug-in instance), the plug-in factory for its ID only, and the one
// plug-in's descriptor. The module keeps no state that init would have to set up.
#include "clap/clap_abi.h"
#include "clap/editor_host.h"
#include "clap/grain_shift_clap.h"
#include "veltrana_version.h"

#include <cstring>
#include <mutex>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#define VELTRANA_EXPORT __declspec(dllexport)
#else
#define VELTRANA_EXPORT __attribute__((visibility("default")))
#endif

namespace grain_shift_clap {

namespace {

constexpr const char* kFeatures[] = {"audio-effect", "pitch-shifter", "stereo", nullptr};

constexpr clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION,
    kPluginId,
    GrainShiftCore::kEffectName,
    GrainShiftCore::kVendorName,
    "",
    "",
    "",
    VELTRANA_VERSION,
    "Stereo pitch shifter: up to eight delay-line grain voices with feedback, spread and mix",
    kFeatures,
};

std::uint32_t CLAP_ABI pluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* CLAP_ABI pluginDescriptor(const clap_plugin_factory*, std::uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

// The whole ID must match. Nothing of the host's is called before init.
const clap_plugin* CLAP_ABI createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id)
{
    if (!host || !id || std::strcmp(id, kPluginId) != 0 || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    auto* plugin = new (std::nothrow) GrainShiftClap(host);
    if (plugin && !plugin->getCore().valid()) {
        delete plugin;
        plugin = nullptr;
    }
    return plugin ? plugin->plugin() : nullptr;
}

constexpr clap_plugin_factory kFactory = {pluginCount, pluginDescriptor, createPlugin};

std::mutex initLock;
unsigned initCount = 0;  // under initLock

bool CLAP_ABI entryInit(const char*)
{
    const std::lock_guard<std::mutex> hold(initLock);
    ++initCount;
    return true;
}

// One more deinit than init (a host seen doing it) changes nothing.
void CLAP_ABI entryDeinit()
{
    const std::lock_guard<std::mutex> hold(initLock);
    if (initCount > 0)
        --initCount;
}

// Answered also before init: a host that asks too early gets the factory rather than a crash.
const void* CLAP_ABI entryFactory(const char* id)
{
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

}  // namespace

const clap_plugin_descriptor& descriptor() { return kDescriptor; }

}  // namespace grain_shift_clap

// Declared extern first: a const object at namespace scope would otherwise have internal
// linkage and not be exported at all.
extern "C" VELTRANA_EXPORT const clap_plugin_entry clap_entry;
extern "C" VELTRANA_EXPORT const clap_plugin_entry clap_entry = {
    CLAP_VERSION,
    grain_shift_clap::entryInit,
    grain_shift_clap::entryDeinit,
    grain_shift_clap::entryFactory,
};

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    grain_shift_clap::recordEditorModule(instance);
    return TRUE;
}
#endif
