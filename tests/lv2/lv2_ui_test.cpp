// The UI library as an LV2 host loads it: found through lilv, opened from its own binary (the
// DSP library stays unloaded) in a parent window on a private Xvfb, driven by idle calls,
// told port values, and a knob dragged through XTest reaching write_function inside touch.
#include "lv2_host.h"

#include "tests/gui/unopenable_parents.h"
#include "tests/gui/xvfb_server.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "host/formats/lv2/lv2_urid_map.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace test {
namespace {

// The editor's size at 1x. The parent window is made just as large, so the editor fills it and
// screen() captures the whole picture.
constexpr int kWidth = 312;
constexpr int kHeight = 192;
// The Coarse knob's centre in the editor's window.
constexpr int kCoarseX = 148;
constexpr int kCoarseY = 60;

// lilv allocates the parsed path, so it is copied and released with lilv_free. A URI that does not
// name a local file gives an empty path.
std::string pathOf(const LilvNode* fileUri)
{
    char* path = lilv_file_uri_parse(lilv_node_as_uri(fileUri), nullptr);
    std::string s = path ? path : "";
    lilv_free(path);
    return s;
}

// What the UI told its host.
struct HostLog {
    // Port and value in order of arrival, so back() is the latest value the UI sent.
    std::vector<std::pair<std::uint32_t, float>> writes;
    // Port with true for a grab and false for a release, in order of arrival.
    std::vector<std::pair<std::uint32_t, bool>> touches;
};

// Format 0 is LV2's plain float protocol; a write in another format or size is not logged. The
// controller is the HostLog handed to instantiate, so the log must outlive the UI.
void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format == 0 && size == sizeof(float))
        static_cast<HostLog*>(controller)->writes.emplace_back(port, *static_cast<const float*>(buffer));
}

void touchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    static_cast<HostLog*>(handle)->touches.emplace_back(port, grabbed);
}

// Plays the host: an X window as the parent, a lilv world to find the UI, and the descriptor
// fetched from the library by hand. Tests call instantiate, feed the UI through setPort and the
// idle helpers, and call descriptor->cleanup before their HostLog goes out of scope.
class Lv2UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "no Xvfb to run an X server for the test";
        // A null name means the display given by the DISPLAY variable, so the server has to be
        // running by now.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, kWidth, kHeight, 0, 0, 0);
        // Selected before the window is mapped, or the MapNotify that the loop below blocks on
        // could be missed. Until the parent is mapped, a child in it cannot become viewable.
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        for (XEvent e; XNextEvent(display, &e), e.type != MapNotify;) {
        }

        ASSERT_NE(world.plugin, nullptr);
        LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
        LilvNode* wanted = world.node(kLv2UiUri);
        ui = lilv_uis_get_by_uri(uis, wanted);
        lilv_node_free(wanted);
        ASSERT_NE(ui, nullptr);
        // Both paths are copied out here because the LilvUI belongs to the list that is freed
        // next.
        uiPath = pathOf(lilv_ui_get_binary_uri(ui));
        dspPath = pathOf(lilv_plugin_get_library_uri(world.plugin));
        lilv_uis_free(uis);
        ui = nullptr;  // owned by the list just freed; tests use the paths
        // Kept mapped after the last close (see keepMapped).
        library = dlopen(uiPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        // Hosts count the index up until they get null, so this pins the library to a single UI.
        EXPECT_EQ(entry(1), nullptr);
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);
    }
    // googletest calls this even when SetUp skipped or failed part way, so the display and the
    // library may still be null.
    void TearDown() override
    {
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        if (library)
            dlclose(library);
    }

    struct Instance {
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
    };

    Instance instantiate(HostLog& log, bool withParent = true)
    {
        // The UI keeps the touch feature's data: it lives as long as the fixture.
        touches.push_back(std::make_unique<LV2UI_Touch>(LV2UI_Touch{&log, touchPort}));
        // The window's ID itself travels as the data pointer; it is not an address to read from.
        // The feature structs and arrays are locals and last just for the instantiate call, unlike
        // the touch data stored above.
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))};
        LV2_Feature touchFeature{LV2_UI__touch, touches.back().get()};
        const LV2_Feature* withAll[] = {&parentFeature, &touchFeature, nullptr};
        const LV2_Feature* withTouchOnly[] = {&touchFeature, nullptr};
        Instance i;
        i.handle = descriptor->instantiate(descriptor, kLv2PluginUri, VELTRANA_LV2_BUNDLE_PATH "/Veltrana.lv2/",
                                           writePort, &log, &i.widget, withParent ? withAll : withTouchOnly);
        return i;
    }
    // Sends a value in format 0, the float protocol. The buffer is this function's own parameter,
    // so the UI has to take its copy before port_event returns.
    void setPort(Instance& i, std::uint32_t port, float value)
    {
        descriptor->port_event(i.handle, port, sizeof(float), 0, &value);
    }
    // Returns true as soon as done() holds after an idle call, and false when the rounds run out;
    // 5000 rounds with a sleep of 1 ms each give the UI at least five seconds. A nonzero idle
    // result would mean that the UI has closed, so it fails the test.
    bool idleUntil(Instance& i, const std::function<bool()>& done, int rounds = 5000)
    {
        for (int k = 0; k < rounds; ++k) {
            // Makes the server process the test's own requests, such as fake input, before the UI
            // looks for events.
            XSync(display, False);
            EXPECT_EQ(idleInterface->idle(i.handle), 0);
            if (done())
                return true;
            usleep(1000);
        }
        return false;
    }
    void idleFor(Instance& i, int rounds)
    {
        // The condition never holds, so the full number of rounds is run and the false result is
        // expected.
        idleUntil(i, [] { return false; }, rounds);
    }
    std::vector<Window> children()
    {
        // Without children, list stays null and count 0, which gives an empty vector. Otherwise
        // Xlib owns the array until XFree, so the IDs are copied first.
        Window root, up, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, parent, &root, &up, &list, &count);
        std::vector<Window> out(list, list + count);
        if (list)
            XFree(list);
        return out;
    }
    std::vector<unsigned long> screen()
    {
        XSync(display, False);
        // Reading the parent also captures the child window drawn over it. The mask below keeps
        // the 24 colour bits of a pixel, and a failed capture gives an empty vector.
        XImage* image = XGetImage(display, parent, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image)
            return pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    void pointerTo(int x, int y)
    {
        // XTest takes root window coordinates. With the parent at 40, 30, the Coarse knob at 148,
        // 60 is reached at 188, 90.
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        // The last argument is a delay in milliseconds; CurrentTime is 0, so the motion is sent at
        // once.
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XSync(display, False);
    }

    // Declared first and so destroyed last, after the members that may still depend on a running
    // server.
    XvfbServer server;
    Display* display = nullptr;
    Window parent = 0;
    Lv2World world;
    const LilvUI* ui = nullptr;
    std::string uiPath, dspPath;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    std::vector<std::unique_ptr<LV2UI_Touch>> touches;
};

TEST_F(Lv2UiTest, LoadsFromItsOwnBinaryWithoutTheDsp)
{
    EXPECT_NE(uiPath, dspPath);
    HostLog log;
    Instance i = instantiate(log);
    ASSERT_NE(i.handle, nullptr);
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the
    // process. The check therefore needs a process in which nothing else has mapped the DSP
    // library.
    EXPECT_EQ(dlopen(dspPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the UI pulled in the DSP library";
    descriptor->cleanup(i.handle);
}

TEST_F(Lv2UiTest, IsDeclaredAnX11UiNeedingAParentAndIdleCalls)
{
    LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
    LilvNode* wanted = world.node(kLv2UiUri);
    const LilvUI* found = lilv_uis_get_by_uri(uis, wanted);
    ASSERT_NE(found, nullptr);
    lilv_world_load_resource(world.world, lilv_ui_get_uri(found));  // its own file, as hosts read it
    LilvNode* x11 = world.node(LV2_UI__X11UI);
    EXPECT_TRUE(lilv_ui_is_a(found, x11));
    LilvNode* required = world.node(LV2_CORE__requiredFeature);
    LilvNodes* features = lilv_world_find_nodes(world.world, lilv_ui_get_uri(found), required, nullptr);
    std::vector<std::string> names;
    LILV_FOREACH (nodes, it, features)
        names.push_back(lilv_node_as_uri(lilv_nodes_get(features, it)));
    // lilv's result has no order to rely on, so the names are sorted; idleInterface comes before
    // parent. Comparing the whole list also makes a third required feature fail.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{LV2_UI__idleInterface, LV2_UI__parent}));
    lilv_nodes_free(features);
    lilv_node_free(required);
    lilv_node_free(x11);
    lilv_node_free(wanted);
    lilv_uis_free(uis);
}

TEST_F(Lv2UiTest, OpensAsAChildOfTheParentAndRefusesToOpenWithoutOne)
{
    HostLog log;
    EXPECT_EQ(instantiate(log, false).handle, nullptr);
    Instance i = instantiate(log);
    ASSERT_NE(i.handle, nullptr);
    // Exactly one child also shows that the refused attempt before it left no window behind.
    const std::vector<Window> inParent = children();
    ASSERT_EQ(inParent.size(), 1u);
    // For an X11 UI the widget is the window ID in pointer form, not a pointer to an object.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(i.widget), inParent[0]);
    XWindowAttributes a;
    XGetWindowAttributes(display, inParent[0], &a);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    EXPECT_EQ(a.map_state, IsViewable);
    descriptor->cleanup(i.handle);
    EXPECT_TRUE(children().empty());
}

// The host's ui:scaleFactor option reaches the editor: the widget takes the size of that
// scale (nearest of the editor's), and the resize feature is told it. A host without the
// option, or one whose option the UI cannot read (no URID map, another type), gets 1x from
// this desktop, which says nothing.
TEST_F(Lv2UiTest, TheScaleFactorOptionSizesTheEditor)
{
    struct Case {
        const char* what;
        float factor;
        bool asFloat;
        bool withMap;
        int width, height;
    };
    // Sizes are 312 by 192 times the scale: 1.5 gives 468 by 288, and 1.3 goes to the nearest
    // scale, 1.25, for 390 by 240. The last two rows expect the 1x size because the option cannot
    // be read.
    const Case cases[] = {
        {"2", 2.0f, true, true, 624, 384},        {"1.5", 1.5f, true, true, 468, 288},
        {"1.3: 1.25", 1.3f, true, true, 390, 240}, {"3", 3.0f, true, true, 936, 576},
        {"1", 1.0f, true, true, 312, 192},         {"2 as an int", 2.0f, false, true, 312, 192},
        {"2 without a map", 2.0f, true, false, 312, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UridMap urids;
        struct Sized {
            int width = 0, height = 0;
        } sized;
        LV2UI_Resize resize{&sized, [](LV2UI_Feature_Handle h, int w, int hh) {
                                static_cast<Sized*>(h)->width = w;
                                static_cast<Sized*>(h)->height = hh;
                                return 0;
                            }};
        const std::int32_t asInt = 2;
        // The entry with key 0 ends the list. Float and int are both four bytes, so the integer
        // row differs from a readable option in its type and not in its size.
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_UI__scaleFactor), 4u,
             urids.id(c.asFloat ? LV2_ATOM__Float : LV2_ATOM__Int), c.asFloat ? static_cast<const void*>(&c.factor) : &asInt},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))};
        LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        // Without the map the fourth slot is null, which simply ends the feature list one entry
        // earlier.
        const LV2_Feature* features[] = {&parentFeature, &optionsFeature, &resizeFeature,
                                         c.withMap ? &urids.feature : nullptr, nullptr};
        HostLog log;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = descriptor->instantiate(descriptor, kLv2PluginUri, VELTRANA_LV2_BUNDLE_PATH "/Veltrana.lv2/",
                                                      writePort, &log, &widget, features);
        ASSERT_NE(handle, nullptr);
        XWindowAttributes a{};
        // At larger scales the editor extends past the 312 by 192 parent and is clipped on screen,
        // but its attributes still report the full size.
        ASSERT_TRUE(XGetWindowAttributes(display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)), &a));
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(sized.width, c.width);
        EXPECT_EQ(sized.height, c.height);
        descriptor->cleanup(handle);
    }
}

// instantiate gives no UI (and leaves no window) where no window can be made.
TEST_F(Lv2UiTest, InstantiateFailsWhereNoWindowCanBeMade)
{
    for (const test::UnopenableParent& c : test::kUnopenableParents) {
        SCOPED_TRACE(c.what);
        LV2_Feature parentFeature{LV2_UI__parent, test::parentFor(c, parent)};
        const LV2_Feature* features[] = {&parentFeature, nullptr};
        HostLog log;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = nullptr;
        {
            // Exists for the instantiate call alone; the block ends before the checks, which use
            // the fixture's own connection. Inside the block the name display hides that
            // connection.
            test::DisplayFor display(c);
            handle = descriptor->instantiate(descriptor, kLv2PluginUri, VELTRANA_LV2_BUNDLE_PATH "/Veltrana.lv2/",
                                             writePort, &log, &widget, features);
        }
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(children().empty());
        // If a case wrongly yields a UI, closing it keeps its window from failing the cases after
        // it.
        if (handle)
            descriptor->cleanup(handle);
    }
}

// port_event moves the knobs: the window shows another picture for Coarse 7 and the first
// one again for Coarse 0; the host's own values are not written back.
TEST_F(Lv2UiTest, PortEventsMoveTheEditorAndAreNotWrittenBack)
{
    HostLog log;
    Instance i = instantiate(log);
    ASSERT_NE(i.handle, nullptr);
    // Gives the editor time to finish its first drawing, as atStart is the picture that later ones
    // are compared with.
    idleFor(i, 50);
    const auto atStart = screen();
    setPort(i, controlPort(kCoarse), 7.0f);
    EXPECT_TRUE(idleUntil(i, [&] { return screen() != atStart; }));
    setPort(i, controlPort(kCoarse), 0.0f);
    EXPECT_TRUE(idleUntil(i, [&] { return screen() == atStart; }));
    // Ports that are not controls, and formats other than float, are ignored.
    setPort(i, kPortInLeft, 3.0f);
    const float value = 5.0f;
    // 77 is a format other than 0. If it were taken as a float, Coarse would go to 5 and the
    // picture would change.
    descriptor->port_event(i.handle, controlPort(kCoarse), sizeof(float), 77, &value);
    // Twenty more rounds give a wrongly accepted value time to show on screen or in the log.
    idleFor(i, 20);
    EXPECT_EQ(screen(), atStart);
    EXPECT_TRUE(log.writes.empty());
    descriptor->cleanup(i.handle);
}

// A drag of 30 pixels to the right on Coarse from 0 semitones: written as 7 semitones,
// inside a touch of the Coarse port.
TEST_F(Lv2UiTest, AKnobDragReachesWriteFunctionInPhysicalUnitsInsideATouch)
{
    HostLog log;
    Instance i = instantiate(log);
    ASSERT_NE(i.handle, nullptr);
    idleFor(i, 50);
    const std::uint32_t coarsePort = controlPort(kCoarse);
    pointerTo(kCoarseX, kCoarseY);
    button(true);
    // Six steps of 5 pixels. Nothing idles in between, so the UI finds the press and the motions
    // waiting when idleUntil starts.
    for (int dx = 5; dx <= 30; dx += 5)
        pointerTo(kCoarseX + dx, kCoarseY);
    ASSERT_TRUE(idleUntil(i, [&] { return !log.writes.empty() && log.writes.back().second == 7.0f; }));
    button(false);
    EXPECT_TRUE(idleUntil(i, [&] { return log.touches.size() == 2; }));
    // The drag may write values on the way to 7, so each entry is checked for the right port and a
    // whole semitone.
    for (const auto& [port, value] : log.writes) {
        EXPECT_EQ(port, coarsePort);
        EXPECT_EQ(value, std::floor(value)) << "Coarse is written in whole semitones";
    }
    const std::vector<std::pair<std::uint32_t, bool>> touched = {{coarsePort, true}, {coarsePort, false}};
    EXPECT_EQ(log.touches, touched);
    descriptor->cleanup(i.handle);
}

// Opened and closed many times while the host keeps changing controls: each UI comes up in
// the parent, takes the values, and leaves no window behind.
TEST_F(Lv2UiTest, OpensAndClosesManyTimesWhileTheHostChangesControls)
{
    for (int round = 0; round < 40; ++round) {
        HostLog log;
        Instance i = instantiate(log);
        ASSERT_NE(i.handle, nullptr) << round;
        // Adding 0, 1 or 2 to the minimum also sends values beyond a port's range: in every third
        // round Window gets 3 and Spread gets 2.
        for (std::int32_t p = 0; p < kNumParameters; ++p)
            setPort(i, controlPort(p), static_cast<float>(kControlPorts[p].minimum + (round % 3)));
        idleFor(i, 3);
        // No idle call follows this change, so the UI is closed with a port value it may not have
        // drawn yet.
        setPort(i, controlPort(kGrainSize), 100.0f + static_cast<float>(round));
        descriptor->cleanup(i.handle);
        EXPECT_TRUE(children().empty()) << round;
        EXPECT_TRUE(log.writes.empty()) << round;
    }
}

}  // namespace
}  // namespace test
