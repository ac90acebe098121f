// The module as hosts scan it: the one entry, init and deinit nested and unbalanced, the
// factory only for its own ID, the one plug-in and its descriptor, the plug-in made only for
// its whole ID and usable with a host that offers nothing (Qtractor's scanner), its ports.
#include "clap_fixture.h"

#include "effect/parameters.h"
#include "veltrana_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace clap_test {
namespace {

TEST(ClapModule, InitAndDeinitMayNestAndRepeat)
{
    const clap_plugin_entry& entry = Module::shared().entry();
    EXPECT_GE(entry.clap_version.major, 1u);
    // Qtractor: one init per plug-in type object, deinit only at the end; one host was seen
    // calling deinit once too often.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(entry.init(Module::shared().path().c_str()));
        ASSERT_TRUE(entry.init(Module::shared().path().c_str()));
        Instance instance;  // still works between nested calls
        EXPECT_EQ(instance.value(kNumParameters), 0.0);
        entry.deinit();
        entry.deinit();
    }
    entry.deinit();
    entry.deinit();
    ASSERT_TRUE(entry.init(Module::shared().path().c_str()));  // back to the fixture's one
    Instance afterwards;
    EXPECT_TRUE(afterwards.activate());
}

TEST(ClapModule, TheFactoryAnswersOnlyItsOwnId)
{
    const clap_plugin_entry& entry = Module::shared().entry();
    EXPECT_NE(entry.get_factory("clap.plugin-factory"), nullptr);
    for (const char* id : {"", "clap.plugin-factory.", "clap.preset-discovery-factory/2", "clap.plugin-factor"})
        EXPECT_EQ(entry.get_factory(id), nullptr) << id;
}

TEST(ClapModule, OnePluginWithItsDescriptor)
{
    const clap_plugin_factory& factory = Module::shared().factory();
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const clap_plugin_descriptor* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "com.kelvaro.veltrana");
    EXPECT_STREQ(d->name, "Veltrana");
    EXPECT_STREQ(d->vendor, "Kelvaro");
    EXPECT_STREQ(d->version, VELTRANA_VERSION);
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
        EXPECT_NE(text, nullptr) << "optional texts are empty, never null";
    std::vector<std::string> features;
    for (const char* const* f = d->features; f && *f; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "pitch-shifter", "stereo"}));

    Instance instance;
    EXPECT_EQ(instance.plugin()->desc, d) << "the instance's descriptor is the factory's";
}

TEST(ClapModule, CreatedOnlyForTheWholeId)
{
    const clap_plugin_factory& factory = Module::shared().factory();
    TestHost host;
    for (const char* id : {"com.kelvaro.veltrana2", "com.kelvaro.veltran", "com.kelvaro.veltrana ", ""})
        EXPECT_EQ(factory.create_plugin(&factory, host.host(), id), nullptr) << "'" << id << "'";
    clap_host old = *host.host();
    old.clap_version = {0, 9, 0};
    EXPECT_EQ(factory.create_plugin(&factory, &old, "com.kelvaro.veltrana"), nullptr) << "a pre-release host";
}

// Qtractor's scanner and its type probe: a host with no extension at all, no activation.
TEST(ClapModule, AHostThatOffersNothingCanScanIt)
{
    Instance instance(HostOffers::nothing());
    const auto* ports = instance.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(instance.extension<void>(CLAP_EXT_NOTE_PORTS), nullptr);
    EXPECT_EQ(instance.params().count(instance.plugin()), 9u);
    const auto* gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(instance.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(instance.plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false)) << "no timer to drive an editor";
    // A state saved and loaded with no host params to tell.
    EXPECT_TRUE(instance.load(instance.save()));
    EXPECT_TRUE(instance.activate(48000.0, 2048));
}

TEST(ClapModule, OneStereoMainPortEachWayInPlacePaired)
{
    Instance instance;
    const auto* ports = instance.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (bool input : {true, false}) {
        ASSERT_EQ(ports->count(instance.plugin(), input), 1u);
        clap_audio_port_info info{};
        ASSERT_TRUE(ports->get(instance.plugin(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN)) << "32-bit only, main";
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, info.id);
        EXPECT_NE(info.id, CLAP_INVALID_ID);
        EXPECT_FALSE(ports->get(instance.plugin(), 1, input, &info));
    }
}

TEST(ClapModule, ExtensionsItOffers)
{
    Instance instance;
    for (const char* id : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL,
                           CLAP_EXT_RENDER, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT})
        EXPECT_NE(instance.extension<void>(id), nullptr) << id;
    for (const char* id : {CLAP_EXT_NOTE_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.params.", "clap", ""})
        EXPECT_EQ(instance.extension<void>(id), nullptr) << id;
    // Every slot of what it offers is filled.
    const auto* latency = instance.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    ASSERT_TRUE(instance.activate());
    EXPECT_EQ(latency->get(instance.plugin()), 0u);
    const auto* render = instance.extension<clap_plugin_render>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(instance.plugin()));
    EXPECT_TRUE(render->set(instance.plugin(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(render->set(instance.plugin(), CLAP_RENDER_REALTIME));
    EXPECT_FALSE(render->set(instance.plugin(), 7));
    const clap_plugin* p = instance.plugin();
    for (auto slot : {reinterpret_cast<const void*>(p->reset), reinterpret_cast<const void*>(p->on_main_thread)})
        EXPECT_NE(slot, nullptr);
}

}  // namespace
}  // namespace clap_test
