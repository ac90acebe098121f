// vst2host snapshot and edit under an Xvfb server of the test's own: on the probe's X11
// editor (always), and on Veltrana's editor once the plug-in has one.
#include "host_test_support.h"
#include "our_formats.h"
#include "x11_test_driver.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

struct Png {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[static_cast<std::size_t>((y * width + x) * 3)]; }
};

Png readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return png;
    image.format = PNG_FORMAT_RGB;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr);
    return png;
}

// The value of the last "automation: parameter N (...) = V" line for parameter N, or NaN.
float lastAutomation(const std::string& out, int index, int* count = nullptr)
{
    std::istringstream lines(out);
    std::string line;
    float value = NAN;
    int seen = 0;
    const std::string prefix = "automation: parameter " + std::to_string(index) + " (";
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0) {
            value = std::stof(line.substr(line.rfind("= ") + 2));
            ++seen;
        }
    if (count != nullptr)
        *count = seen;
    return value;
}

std::string probeEditor() { return std::string(PROBE_DIR) + "/probe_editor.so"; }

class EditorEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (server->display().empty())
            GTEST_SKIP() << "no Xvfb on this machine: the editor tests need an X display";
    }
    std::vector<std::string> env() const { return {"DISPLAY=" + server->display()}; }
    std::string path(const std::string& name) const { return (scratch / name).string(); }

    static XvfbServer* server;
    ScratchFolder scratch{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

XvfbServer* EditorEndToEnd::server = nullptr;

TEST_F(EditorEndToEnd, SnapshotShowsTheEditorAsSetAndAfterADrag)
{
    ProcessResult run = runHost({"snapshot", probeEditor(), path("start.png"), "--param", "gain=0.25"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    Png start = readPng(path("start.png"));
    ASSERT_EQ(start.width, 160);
    ASSERT_EQ(start.height, 100);
    EXPECT_EQ(start.at(10, 10)[0], 63);  // grey at 0.25
    EXPECT_EQ(std::vector<int>(start.at(120, 50), start.at(120, 50) + 3), (std::vector<int>{0, 0, 255}));
    EXPECT_NE(run.out.find("wrote " + path("start.png") + " (160 x 100)"), std::string::npos) << run.out;

    run = runHost({"snapshot", probeEditor(), path("dragged.png"), "--param", "0=0.25", "--drag", "40,50:30,0"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    int events = 0;
    EXPECT_NEAR(lastAutomation(run.out, 0, &events), 0.55f, 1e-5f) << run.out;
    EXPECT_GT(events, 1);  // a drag reports as it goes
    EXPECT_EQ(readPng(path("dragged.png")).at(10, 10)[0], static_cast<int>(0.55f * 255.0f));
}

TEST_F(EditorEndToEnd, SnapshotIncludesPopupsOverTheWindow)
{
    const ProcessResult run = runHost({"snapshot", probeEditor(), path("popup.png"), "--click", "100,40"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = readPng(path("popup.png"));
    ASSERT_EQ(png.width, 160);
    // The pop-up's top-left corner is at the click; beyond its 40 x 30 the editor shows.
    EXPECT_EQ(std::vector<int>(png.at(101, 41), png.at(101, 41) + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(png.at(139, 69), png.at(139, 69) + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(png.at(141, 71), png.at(141, 71) + 3), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(std::vector<int>(png.at(99, 39), png.at(99, 39) + 3), (std::vector<int>{0, 0, 255}));
}

TEST_F(EditorEndToEnd, ModifiersReachTheEditor)
{
    const struct {
        std::vector<std::string> gestures;
        float expected;
    } cases[] = {
        {{"--drag", "40,50:50,0:shift"}, 0.25f},  // Shift: ten times finer on the probe
        {{"--click", "20,20:control"}, 0.5f},     // Control-click: the default
        {{"--drag", "40,50:-10,0", "--drag", "40,50:20,0"}, 0.30f},  // gestures in order
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"snapshot", probeEditor(), path("m.png"), "--param", "gain=0.2"};
        arguments.insert(arguments.end(), c.gestures.begin(), c.gestures.end());
        const ProcessResult run = runHost(arguments, env());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NEAR(lastAutomation(run.out, 0), c.expected, 1e-5f) << c.gestures[1] << "\n" << run.out;
    }
}

TEST_F(EditorEndToEnd, RefusalsLeaveNoPicture)
{
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        const char* says;
    } cases[] = {
        {{"snapshot", std::string(PROBE_DIR) + "/probe_stereo.so", path("x.png")}, env(), 2, "has no editor"},
        {{"snapshot", probeEditor(), path("x.png")}, {"DISPLAY=:9999"}, 69, "cannot open the X display ':9999'"},
        {{"snapshot", probeEditor(), path("x.png"), "--drag", "1,2"}, env(), 64, "--drag 1,2"},
        {{"snapshot", probeEditor(), path("x.png"), "--click", "1,2:alt"}, env(), 64, "unknown modifier 'alt'"},
        {{"edit", std::string(PROBE_DIR) + "/probe_stereo.so"}, env(), 2, "has no editor"},
        {{"snapshot", std::string(PROBE_DIR) + "/clap_subject_0.clap", path("x.png")}, env(), 2,
         "has no editor (no clap.gui extension)"},
        {{"snapshot", probeEditor(), path("x.png"), "--scale", "0.2"}, env(), 64, "--scale 0.2: expected a number"},
        {{"edit", probeEditor(), "--scale", "big"}, env(), 64, "--scale big: expected a number"},
        // No screen has these: refused whatever the format, before anything is loaded.
        {{"snapshot", probeEditor(), path("x.png"), "--scale", "0"}, env(), 64, "--scale 0: expected a number from 0.5 to 4"},
        {{"snapshot", probeEditor(), path("x.png"), "--scale", "-1.5"}, env(), 64, "--scale -1.5: expected a number"},
        {{"edit", probeEditor(), "--scale", "9"}, env(), 64, "--scale 9: expected a number from 0.5 to 4"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = runHost(c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(scratch.entries(), std::vector<std::string>{}) << c.says;
    }
}

TEST_F(EditorEndToEnd, EditShowsTheEditorPrintsAutomationAndEndsWhenClosed)
{
    HostProcess edit({"edit", probeEditor(), "--param", "gain=0.1"}, env());
    X11TestDriver person(server->display());
    ASSERT_TRUE(person.connected());
    ASSERT_TRUE(person.findWindow("Probe - vst2host", 5.0)) << edit.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    person.drag(30, 50, 40);  // from outside the host, 40 pixels right: Gain 0.1 + 0.4
    for (int i = 0; i < 300 && std::abs(lastAutomation(edit.out(), 0) - 0.5f) > 1e-5f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    person.requestClose();
    const ProcessResult run = edit.wait(10.0);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Probe: editor open (160 x 100)"), std::string::npos) << run.out;
    EXPECT_NEAR(lastAutomation(run.out, 0), 0.5f, 1e-5f) << run.out;
    EXPECT_NE(run.out.find("editor closed after"), std::string::npos) << run.out;
}

// Veltrana's own editor: the knob rectangles of its layout.
bool veltranaHasEditor()
{
    const ProcessResult info = runHost({"info", VELTRANA_PLUGIN_PATH});
    return info.out.find("hasEditor") != std::string::npos;
}

TEST_F(EditorEndToEnd, VeltranaEditorSnapshotAndKnobGestures)
{
    if (!veltranaHasEditor())
        GTEST_SKIP() << "the plug-in reports no editor (flags bit 0 unset) in this build";
    ProcessResult run = runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("start.png")}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    const Png start = readPng(path("start.png"));
    ASSERT_EQ(start.width, 312);
    ASSERT_EQ(start.height, 192);
    // The Coarse display box (124, 80)-(172, 96) is black with white text.
    EXPECT_EQ(std::vector<int>(start.at(126, 82), start.at(126, 82) + 3), (std::vector<int>{0, 0, 0}));

    // Dragging the Coarse knob (132, 44)-(164, 76) up: linear mode, 200 pixels for the range.
    run = runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("coarse.png"), "--drag", "148,60:0,-20"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(lastAutomation(run.out, 3), 0.6f, 0.02f) << run.out;
    const Png coarse = readPng(path("coarse.png"));
    bool displayChanged = false;
    for (int y = 81; y < 95; ++y)
        for (int x = 125; x < 171; ++x)
            displayChanged = displayChanged || std::memcmp(coarse.at(x, y), start.at(x, y), 3) != 0;
    EXPECT_TRUE(displayChanged) << "the Coarse display did not follow the knob";

    // Control-click on DryWet (260, 44)-(292, 76) sends the default 0.5.
    run = runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("drywet.png"), "--click", "276,60:control"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lastAutomation(run.out, 6), 0.5f) << run.out;

    // The Window menu (8, 48)-(108, 64) opens its list at its lower-left corner; the second
    // row, "cos^2", lies about 22 pixels below that corner. Choosing it sends 1/9.
    run = runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("menu.png"), "--click", "58,56", "--click", "40,86"}, env());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lastAutomation(run.out, 2), 0.111111112f) << run.out;
}

// --scale tells the plug-in the desktop's scale as a desktop does (Xft.dpi), for that run
// only: the picture takes the scale's size, a drag of the scale's distance does what the
// 1x drag does, and the next run without it is at 1x again.
TEST_F(EditorEndToEnd, VeltranaEditorAtTheScaleGiven)
{
    if (!veltranaHasEditor())
        GTEST_SKIP() << "the plug-in reports no editor (flags bit 0 unset) in this build";
    const struct {
        const char* scale;
        int width, height;
        const char* said;  // in the line that names the picture
        const char* drag;  // the Coarse knob's centre, 20 1x pixels up
    } cases[] = {
        {"1", 312, 192, "(312 x 192)", "148,60:0,-20"},
        {"1.5", 468, 288, "(468 x 288)", "222,90:0,-30"},
        {"2", 624, 384, "(624 x 384)", "296,120:0,-40"},
        {"2.1", 624, 384, "(624 x 384)", "296,120:0,-40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const ProcessResult run =
            runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("scaled.png"), "--scale", c.scale, "--drag", c.drag}, env());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_NEAR(lastAutomation(run.out, 3), 0.6f, 0.02f) << run.out;
        const Png picture = readPng(path("scaled.png"));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
    const ProcessResult after = runHost({"snapshot", VELTRANA_PLUGIN_PATH, path("after.png")}, env());
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("(312 x 192)"), std::string::npos) << "the display's resources were put back";
}

// Each of our other formats' editors, opened through that format's own calls and driven by
// the same gestures, shows the VST 2 editor's picture pixel for pixel, and reports the edits.
TEST_F(EditorEndToEnd, EveryFormatsEditorShowsTheSamePictures)
{
    const auto formats = veltranaOtherFormats();
    if (formats.empty())
        GTEST_SKIP() << "this build makes no other format";
    // A --scale reaches the VST 2 editor through the desktop's Xft.dpi and the others through
    // their format's own call; each draws at the scale of its own nearest it.
    struct Shot {
        const char* name;
        std::vector<std::string> gestures;
        int editedIndex;  // the parameter the gestures change, -1 for none
        int width = 312, height = 192;
    };
    const Shot shots[] = {
        {"opened", {}, -1},
        {"coarse", {"--drag", "148,60:0,-20"}, 3},
        {"drywet", {"--click", "276,60:control"}, 6},
        {"scaled", {"--scale", "1.5", "--drag", "222,90:0,-30"}, 3, 468, 288},  // Coarse at 1.5 times its size
        {"scaled-2x", {"--scale", "2", "--drag", "296,120:0,-40", "--click", "552,120:control"}, 6, 624, 384},
        {"nearest-3x", {"--scale", "3.7"}, -1, 936, 576},
    };
    for (const Shot& shot : shots) {
        auto snapshot = [&](const std::string& plugin, const std::string& picture) {
            std::vector<std::string> arguments = {"snapshot", plugin, path(picture)};
            arguments.insert(arguments.end(), shot.gestures.begin(), shot.gestures.end());
            return runHost(arguments, env());
        };
        const ProcessResult reference = snapshot(VELTRANA_PLUGIN_PATH, std::string(shot.name) + "-vst2.png");
        ASSERT_EQ(reference.status, 0) << reference.err;
        const Png expected = readPng(path(std::string(shot.name) + "-vst2.png"));
        ASSERT_EQ(expected.width, shot.width) << shot.name;
        ASSERT_EQ(expected.height, shot.height) << shot.name;
        for (const auto& [format, plugin] : formats) {
            SCOPED_TRACE(format + " " + shot.name);
            const std::string picture = std::string(shot.name) + "-" + format + ".png";
            const ProcessResult run = snapshot(plugin, picture);
            ASSERT_EQ(run.status, 0) << run.err;
            const Png shown = readPng(path(picture));
            EXPECT_EQ(shown.width, expected.width);
            EXPECT_EQ(shown.height, expected.height);
            EXPECT_TRUE(shown.rgb == expected.rgb);
            if (shot.editedIndex >= 0) {
                int reported = 0;
                lastAutomation(run.out, shot.editedIndex, &reported);
                EXPECT_GT(reported, 0) << run.out;
            }
        }
    }
}

// edit opens each of our formats' editors in a window of its own and ends when the window is
// closed, as it does for VST 2.
TEST_F(EditorEndToEnd, EditOfEveryFormatOpensAndEndsWhenClosed)
{
    if (!veltranaHasEditor())
        GTEST_SKIP() << "the plug-in reports no editor (flags bit 0 unset) in this build";
    auto formats = veltranaOtherFormats();
    formats.emplace(formats.begin(), "VST 2", VELTRANA_PLUGIN_PATH);
    for (const auto& [format, plugin] : formats) {
        SCOPED_TRACE(format);
        HostProcess edit({"edit", plugin, "--param", "3=0.8"}, env());
        X11TestDriver person(server->display());
        ASSERT_TRUE(person.connected());
        ASSERT_TRUE(person.findWindow("Veltrana - vst2host", 10.0)) << edit.out();
        // Closed once the host says the editor is open and its loop is running.
        for (int i = 0; i < 1000 && edit.out().find("editor open") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        person.requestClose();
        const ProcessResult run = edit.wait(10.0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("editor open (312 x 192)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("editor closed after"), std::string::npos) << run.out;
    }
}

// How each format is told a --scale, seen from the display while the editor is open: VST 2
// through the desktop (the display's Xft.dpi, for that run), the others through their own
// call, with the display's resources left as they were. The editor opens at the scale's size.
TEST_F(EditorEndToEnd, EachFormatIsToldTheScaleItsOwnWay)
{
    if (!veltranaHasEditor())
        GTEST_SKIP() << "the plug-in reports no editor (flags bit 0 unset) in this build";
    struct Format {
        std::string name, plugin;
        bool throughTheDesktop;
    };
    std::vector<Format> formats = {{"VST 2", VELTRANA_PLUGIN_PATH, true}};
    for (const auto& [format, plugin] : veltranaOtherFormats())
        formats.push_back({format, plugin, false});
    const struct {
        const char* scale;
        const char* opened;  // in the line edit prints
        const char* dpi;     // the desktop's, when it is told
    } scales[] = {
        {"1.5", "editor open (468 x 288)", "Xft.dpi:\t144\n"},
        {"2", "editor open (624 x 384)", "Xft.dpi:\t192\n"},
    };
    X11TestDriver display(server->display());
    ASSERT_TRUE(display.connected());
    const std::string before = display.rootResources();
    for (const Format& format : formats)
        for (const auto& s : scales) {
            SCOPED_TRACE(format.name + " at " + s.scale);
            HostProcess edit({"edit", format.plugin, "--scale", s.scale}, env());
            std::string out;
            for (int i = 0; i < 500 && (out = edit.out()).find("editor open (") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string during = display.rootResources();
            // The window's title: the plug-in's name as the line gives it, then the program's.
            X11TestDriver person(server->display());
            const std::size_t named = out.find(": editor open (");
            ASSERT_NE(named, std::string::npos) << out;
            ASSERT_TRUE(person.findWindow(out.substr(0, named) + " - vst2host", 5.0)) << out;
            person.requestClose();
            const ProcessResult run = edit.wait(10.0);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(out.find(s.opened), std::string::npos) << out;
            if (format.throughTheDesktop)
                EXPECT_NE(during.find(s.dpi), std::string::npos) << during;
            else
                EXPECT_EQ(during, before);
            EXPECT_EQ(display.rootResources(), before) << "the display's resources were put back";
        }
}

}  // namespace
