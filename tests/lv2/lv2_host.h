// A small LV2 host on liblilv for the tests: a world that sees only the build's bundle, a
// URID map, and one instance with its ports on buffers the test owns.
#pragma once

#include "host/formats/lv2/lv2_urid_map.h"
#include "lv2/lv2_ports.h"

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

using ::UridMap;

// The lilv world of the build's bundle (LV2_PATH as lilv's option), Veltrana found by URI.
class Lv2World {
public:
    Lv2World()
    {
        world = lilv_world_new();
        LilvNode* path = lilv_new_string(world, VELTRANA_LV2_BUNDLE_PATH);
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, kLv2PluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Lv2World() { lilv_world_free(world); }
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvNode* node(const char* uri) { return lilv_new_uri(world, uri); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// Keeps a bundle library mapped after its last dlclose, as a host that keeps plug-ins loaded
// does: the C++ runtime linked into it holds memory of its own (an exception pool) that
// unloading would otherwise leave behind for LeakSanitizer to report on every load.
inline void keepMapped(const LilvNode* libraryUri)
{
    char* path = lilv_file_uri_parse(lilv_node_as_uri(libraryUri), nullptr);
    if (path)
        dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    lilv_free(path);
}

// One instance with separate in and out buffers of up to maxFrames and one float per control.
class Lv2Instance {
public:
    Lv2Instance(Lv2World& w, double rate = 44100.0, const LV2_Feature* const* features = nullptr)
    {
        instance = lilv_plugin_instantiate(w.plugin, rate, features);
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            controls[i] = lv2PortDefault(i);
        if (instance)
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                lilv_instance_connect_port(instance, kFirstControlPort + i, &controls[i]);
    }
    ~Lv2Instance()
    {
        if (instance)
            lilv_instance_free(instance);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    void connect(std::uint32_t port, void* data) { lilv_instance_connect_port(instance, port, data); }
    void connectAudio(const float* inL, const float* inR, float* outL, float* outR)
    {
        connect(kPortInLeft, const_cast<float*>(inL));
        connect(kPortInRight, const_cast<float*>(inR));
        connect(kPortOutLeft, outL);
        connect(kPortOutRight, outR);
    }
    void activate() { lilv_instance_activate(instance); }
    void deactivate() { lilv_instance_deactivate(instance); }
    void run(std::uint32_t frames) { lilv_instance_run(instance, frames); }

    LilvInstance* instance = nullptr;
    std::array<float, kNumParameters> controls{};
};

}  // namespace test
