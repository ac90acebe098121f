// The editor as hosts drive it: created for X11 embedding, given the host's window in a
// private Xvfb, run by the host's timer and its watch on the editor's X connection (no
// thread of ours); a knob drag reaches the host as gesture begin, values, gesture end, from
// a flush the plug-in asked for or from the next block; closed, every registration is gone.
#include "clap_fixture.h"

#include "../gui/xvfb_server.h"
#include "effect/parameters.h"
#include "x11_parent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clap_test {
namespace {

class ClapGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "no Xvfb";
        parent = std::make_unique<X11Parent>(xvfb.display());
        ASSERT_TRUE(parent->ready());
        gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
    }

    // Qtractor's order: supported?, create, scale, set_parent, size, show.
    void open(double scale = 1.0)
    {
        const clap_plugin* p = instance.plugin();
        ASSERT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui->set_scale(p, scale));
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent->windowId();
        ASSERT_TRUE(gui->set_parent(p, &window));
        EXPECT_FALSE(gui->can_resize(p));
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(p, &w, &h));
        EXPECT_EQ(w, static_cast<std::uint32_t>(std::lround(312 * scale)));
        EXPECT_EQ(h, static_cast<std::uint32_t>(std::lround(192 * scale)));
        EXPECT_TRUE(gui->show(p));
    }

    // The Coarse knob, dragged up by 40 pixels at 1x (as far for the hand at any scale); the
    // host's loop runs between the steps.
    void dragCoarse(double scale = 1.0)
    {
        instance.host().runLoop(instance.plugin(), 100);
        parent->drag(static_cast<int>(148 * scale), static_cast<int>(60 * scale), 0, static_cast<int>(-40 * scale),
                     [this] { instance.host().runLoop(instance.plugin(), 40); });
        instance.host().runLoop(instance.plugin(), 100);
    }

    static void expectGesture(const std::vector<OutputEvent>& events, double readBack)
    {
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), (OutputEvent{CLAP_EVENT_PARAM_GESTURE_BEGIN, kCoarse, 0.0}));
        EXPECT_EQ(events.back(), (OutputEvent{CLAP_EVENT_PARAM_GESTURE_END, kCoarse, 0.0}));
        double last = 0.0;
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].type, CLAP_EVENT_PARAM_VALUE) << i;
            EXPECT_EQ(events[i].id, static_cast<clap_id>(kCoarse));
            EXPECT_GE(events[i].value, last) << "dragged up";
            last = events[i].value;
        }
        EXPECT_GT(last, 0.0);
        EXPECT_EQ(last, std::floor(last)) << "whole semitones";
        EXPECT_EQ(readBack, last) << "the plug-in holds the value it told";
    }

    test::XvfbServer xvfb;
    std::unique_ptr<X11Parent> parent;
    Instance instance;
    const clap_plugin_gui* gui = nullptr;
};

TEST_F(ClapGui, AKnobDragReachesTheHostThroughAFlush)
{
    open();
    EXPECT_EQ(parent->childCount(), 1) << "the editor's window is a child of the host's";
    EXPECT_EQ(instance.host().timers.size(), 1u);
    EXPECT_EQ(instance.host().descriptors.size(), 1u) << "the X connection is watched";
    dragCoarse();
    EXPECT_GT(instance.host().descriptorCalls, 0) << "X events came through the host's descriptor watch";
    EXPECT_GT(instance.host().flushRequests, 0) << "not processing: the plug-in asked for a flush";
    OutputEvents out;
    instance.flush(nullptr, &out);
    expectGesture(out.events, instance.value(kCoarse));
    OutputEvents again;
    instance.flush(nullptr, &again);
    EXPECT_TRUE(again.events.empty()) << "each event told once";

    EXPECT_TRUE(gui->hide(instance.plugin()));
    gui->destroy(instance.plugin());
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_TRUE(instance.host().timers.empty());
    EXPECT_TRUE(instance.host().descriptors.empty());
}

TEST_F(ClapGui, WhileProcessingTheNextBlockTellsTheHost)
{
    ASSERT_TRUE(instance.activate(44100.0, 64));
    ASSERT_TRUE(instance.start());
    open();
    dragCoarse();
    EXPECT_EQ(instance.host().flushRequests, 0) << "processing: no flush needed";
    std::vector<float> l(64), r(64);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    OutputEvents events;
    EXPECT_EQ(instance.process(in, out, 64, nullptr, &events), CLAP_PROCESS_CONTINUE);
    expectGesture(events.events, instance.value(kCoarse));
    gui->destroy(instance.plugin());
}

// Two drags before the host collects: one gesture with the last value, never an end the
// host hears while the user may still hold the knob.
TEST_F(ClapGui, DragsBeforeTheHostCollectsAreOneGesture)
{
    open();
    dragCoarse();
    dragCoarse();
    OutputEvents out;
    instance.flush(nullptr, &out);
    ASSERT_EQ(out.events.size(), 3u);
    expectGesture(out.events, instance.value(kCoarse));
    gui->destroy(instance.plugin());
}

// A host list that takes one event per call still gets every event, in order.
TEST_F(ClapGui, EventsAHostHasNoRoomForComeLater)
{
    open();
    dragCoarse();
    OutputEvents all;
    for (int call = 0; call < 1000; ++call) {
        OutputEvents one;
        one.room = 1;
        instance.flush(nullptr, &one);
        if (one.events.empty())
            break;
        all.events.push_back(one.events[0]);
    }
    expectGesture(all.events, instance.value(kCoarse));
    gui->destroy(instance.plugin());
}

// The host's scale, before the editor opens: the size it reports and the window it makes,
// factors between the editor's scales taken to the nearest.
TEST_F(ClapGui, TheHostsScaleSizesTheEditor)
{
    const struct {
        double asked;
        int width, height;
    } cases[] = {{1.0, 312, 192}, {1.3, 390, 240}, {1.5, 468, 288}, {2.0, 624, 384}, {2.2, 624, 384}, {3.0, 936, 576}};
    const clap_plugin* p = instance.plugin();
    for (const auto& c : cases) {
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui->set_scale(p, c.asked));
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(p, &w, &h));
        EXPECT_EQ(w, static_cast<std::uint32_t>(c.width)) << c.asked;
        EXPECT_EQ(h, static_cast<std::uint32_t>(c.height)) << c.asked;
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent->windowId();
        ASSERT_TRUE(gui->set_parent(p, &window));
        int childWidth = 0, childHeight = 0;
        ASSERT_TRUE(parent->childSize(childWidth, childHeight));
        EXPECT_EQ(childWidth, c.width) << c.asked;
        EXPECT_EQ(childHeight, c.height) << c.asked;
        gui->destroy(p);
    }
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->set_scale(p, 0.0)) << "0 is no scale";
    gui->destroy(p);
}

// A scale that changes while the editor is open: built again at the new size, the host asked
// to resize its window, the new X connection watched in place of the old one (so a drag in
// the rebuilt window still reaches the host).
TEST_F(ClapGui, AScaleChangeWhileOpenRebuildsAndAsksTheHost)
{
    open();
    const clap_plugin* p = instance.plugin();
    const std::vector<int> before = instance.host().descriptors;
    instance.host().resizeRequests.clear();
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_EQ(instance.host().resizeRequests.size(), 1u);
    EXPECT_EQ(instance.host().resizeRequests[0], (std::pair<std::uint32_t, std::uint32_t>{624, 384}));
    int w = 0, h = 0;
    ASSERT_TRUE(parent->childSize(w, h));
    EXPECT_EQ(w, 624);
    EXPECT_EQ(h, 384);
    EXPECT_EQ(parent->childCount(), 1);
    EXPECT_EQ(before.size(), 1u);
    EXPECT_EQ(instance.host().descriptors.size(), 1u) << "one connection watched";
    EXPECT_TRUE(gui->set_scale(p, 2.1));
    EXPECT_EQ(instance.host().resizeRequests.size(), 1u) << "the same scale: no new size";
    dragCoarse(2.0);
    instance.flush(nullptr);
    EXPECT_GT(instance.value(kCoarse), 0.0);
    gui->destroy(p);
    EXPECT_TRUE(instance.host().descriptors.empty());
}

// The same hand movement at 2x as at 1x gives the same value.
TEST_F(ClapGui, ADragAtTwiceTheScaleGivesTheSameValue)
{
    const clap_plugin* p = instance.plugin();
    double values[2] = {};
    const double scales[2] = {1.0, 2.0};
    for (int i = 0; i < 2; ++i) {
        InputEvents start;
        start.addValue(0, kCoarse, 0.0);
        instance.flush(&start);
        open(scales[i]);
        dragCoarse(scales[i]);
        instance.flush(nullptr);
        values[i] = instance.value(kCoarse);
        gui->destroy(p);
    }
    EXPECT_GT(values[0], 0.0);
    EXPECT_EQ(values[0], values[1]);
}

// A host whose timer cannot be had: no window is left that nothing would ever draw.
TEST_F(ClapGui, NoTimerNoWindow)
{
    instance.host().refuseTimers = true;
    const clap_plugin* p = instance.plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent->windowId();
    EXPECT_FALSE(gui->set_parent(p, &window));
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_TRUE(instance.host().descriptors.empty()) << "no watch left behind";
    gui->destroy(p);
}

// Values the host sets while the editor is open reach it at its next tick; a destroyed editor
// can be created again; only embedded X11 windows are offered.
TEST_F(ClapGui, ReopensAndRefusesWhatItCannotDo)
{
    const clap_plugin* p = instance.plugin();
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, true)) << "no floating window";
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->create(p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    for (int round = 0; round < 2; ++round) {
        open();
        InputEvents events;
        events.addValue(0, kCoarse, -12.0 + round);
        instance.flush(&events);
        instance.host().runLoop(p, 60);
        gui->destroy(p);
        EXPECT_EQ(parent->childCount(), 0);
    }
    gui->destroy(p);  // twice: nothing left to do
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->get_size(p, &w, &h)) << "no editor";
}

}  // namespace
}  // namespace clap_test
