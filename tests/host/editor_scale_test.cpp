// The scale a host names, given to each of our formats' editors through HostedPlugin: the
// format's own call takes it (or the format says it has none), and the size the editor asks
// for before it opens follows. In the test's process, with no window opened.
#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/support/host_error.h"
#include "our_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Loaded {
    Vst2HostContext host;
    std::unique_ptr<HostedPlugin> plugin;

    explicit Loaded(const std::string& name) : plugin(openPlugin(name, host)) { plugin->prepare(44100.0, 512); }
};

EditorSize atScale(double scale)
{
    return {static_cast<int>(std::lround(312 * scale)), static_cast<int>(std::lround(192 * scale))};
}

// The formats whose editors take the host's scale, and whether they tell their size before
// they open (an LV2 UI tells it through ui:resize once instantiated).
struct ScaledFormat {
    std::string name;
    std::string plugin;
    bool sizedBeforeOpening;
};

std::vector<ScaledFormat> formatsWithAHostScale()
{
    std::vector<ScaledFormat> formats;
    for (const auto& [format, plugin] : veltranaOtherFormats())
        formats.push_back({format, plugin, format != "LV2"});
    return formats;
}

TEST(HostEditorScale, Vst2TakesItsScaleFromTheDesktop)
{
    Loaded vst2(VELTRANA_PLUGIN_PATH);
    for (const double scale : {1.0, 1.5, 2.0})
        EXPECT_FALSE(vst2.plugin->setEditorScale(scale)) << scale;
}

// Each scale named in turn to one instance, as a host whose window moves between screens
// would before opening: the editor draws at the scale of its own nearest the factor.
TEST(HostEditorScale, TheSizeBeforeOpeningFollowsTheScaleNamed)
{
    const struct {
        double named;
        double drawn;
    } cases[] = {
        {1.5, 1.5}, {2.0, 2.0}, {1.25, 1.25}, {1.0, 1.0}, {3.0, 3.0},
        {1.1, 1.0},   // nearer 1 than 1.25
        {1.875, 2.0}, // halfway between 1.75 and 2 goes to the larger
        {3.7, 3.0},   // beyond the largest
        {9.0, 3.0},
        {0.6, 1.0},   // below the smallest
    };
    const auto formats = formatsWithAHostScale();
    if (formats.empty())
        GTEST_SKIP() << "this build makes no format with a host-given scale";
    for (const ScaledFormat& format : formats) {
        Loaded loaded(format.plugin);
        for (const auto& c : cases) {
            SCOPED_TRACE(format.name + " at " + std::to_string(c.named));
            EXPECT_TRUE(loaded.plugin->setEditorScale(c.named));
            const EditorSize size = loaded.plugin->editorSize();
            if (!format.sizedBeforeOpening) {
                EXPECT_FALSE(size.known());
                continue;
            }
            const EditorSize expected = atScale(c.drawn);
            EXPECT_EQ(size.width, expected.width);
            EXPECT_EQ(size.height, expected.height);
        }
    }
}

// An editor closed and made again for the next opening keeps the scale the host named.
TEST(HostEditorScale, TheScaleHoldsForTheNextOpening)
{
    const auto formats = formatsWithAHostScale();
    if (formats.empty())
        GTEST_SKIP() << "this build makes no format with a host-given scale";
    for (const ScaledFormat& format : formats) {
        if (!format.sizedBeforeOpening)
            continue;
        SCOPED_TRACE(format.name);
        Loaded loaded(format.plugin);
        ASSERT_TRUE(loaded.plugin->setEditorScale(2.5));
        ASSERT_EQ(loaded.plugin->editorSize().width, 780);
        for (int round = 0; round < 2; ++round) {
            loaded.plugin->closeEditor();
            ASSERT_EQ(loaded.plugin->editorUnavailable(), "");
            EXPECT_EQ(loaded.plugin->editorSize().width, 780);
            EXPECT_EQ(loaded.plugin->editorSize().height, 480);
        }
    }
}

// A factor no screen has is refused by the format's call and changes nothing: the editor
// keeps the scale named before.
TEST(HostEditorScale, AFactorOfNoScreenIsRefusedAndChangesNothing)
{
    const auto formats = formatsWithAHostScale();
    if (formats.empty())
        GTEST_SKIP() << "this build makes no format with a host-given scale";
    for (const ScaledFormat& format : formats) {
        Loaded loaded(format.plugin);
        ASSERT_TRUE(loaded.plugin->setEditorScale(2.0)) << format.name;
        for (const double refused : {0.0, -1.0, -2.0, std::nan("")}) {
            SCOPED_TRACE(format.name + " at " + std::to_string(refused));
            EXPECT_FALSE(loaded.plugin->setEditorScale(refused));
            if (format.sizedBeforeOpening) {
                EXPECT_EQ(loaded.plugin->editorSize().width, 624);
                EXPECT_EQ(loaded.plugin->editorSize().height, 384);
            }
        }
    }
}

}  // namespace
