// The DSP library's one export: the descriptor of the Veltrana plug-in.
#include "lv2/grain_shift_lv2.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The host's log, when it offers one together with the URID map its message types need.
struct HostLog {
    const LV2_Log_Log* log = nullptr;
    LV2_URID errorType = 0;

    // Walks the host's null-ended feature list, which may itself be null. The URID is mapped only
    // after the loop, so the two features may come in either order.
    explicit HostLog(const LV2_Feature* const* features)
    {
        const LV2_URID_Map* map = nullptr;
        for (const LV2_Feature* const* f = features; f && *f; ++f) {
            if (std::strcmp((*f)->URI, LV2_LOG__log) == 0)
                log = static_cast<const LV2_Log_Log*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
                map = static_cast<const LV2_URID_Map*>((*f)->data);
        }
        // A log without a map is dropped, since a message needs its type's URID; error() then does
        // nothing.
        if (log && map)
            errorType = map->map(map->handle, LV2_LOG__Error);
        else
            log = nullptr;
    }

    // The text goes in as an argument, not as the format, so a percent sign in it is harmless.
    void error(const char* text) const
    {
        if (log)
            log->printf(log->handle, errorType, "Veltrana: %s\n", text);
    }
};

GrainShiftLv2* plugin(LV2_Handle handle) { return static_cast<GrainShiftLv2*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    const HostLog log(features);
    // The voices would run at a rate the host does not: refused rather than played wrong.
    if (!(sampleRate > 0.0 && std::isfinite(sampleRate))) {
        log.error("the host gave no usable sample rate");
        return nullptr;
    }
    // The host calls through a C interface, so a failed allocation has to come back as null, not
    // as an exception. valid() covers the core's own state, and deleting null does nothing.
    auto* instance = new (std::nothrow) GrainShiftLv2(sampleRate);
    if (!instance || !instance->valid()) {
        delete instance;
        log.error("not enough memory for the voices and programs");
        return nullptr;
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { plugin(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { plugin(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { plugin(handle)->run(frames); }
void deactivate(LV2_Handle handle) { plugin(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete plugin(handle); }
const void* extensionData(const char*) { return nullptr; }

// Filled by position: the order must stay that of LV2_Descriptor's fields.
const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate, run,
                                    deactivate,    cleanup,     extensionData};

}  // namespace

// Hosts ask for index 0, 1 and so on until they get null, so the null after index 0 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
