// vst2host's LV2 back end on the built bundle: found as a folder or by URI, its parameters
// and presets as lilv has them, and refusals of what is no LV2 plug-in.
#include "host/commands/plugin_options.h"
#include "host/formats/lv2/lv2_plugin.h"
#include "host/support/host_error.h"
#include "lv2/factory_presets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kBundle = VELTRANA_LV2_BUNDLE_PATH "/Veltrana.lv2";

// Turns opening a plug-in into a status: that of the HostError thrown, or success when the
// constructor returns.
ExitStatus statusOf(const std::string& name)
{
    try {
        Lv2Plugin plugin(name);
    } catch (const HostError& error) {
        return error.status();
    }
    return kExitSuccess;
}

TEST(Lv2BackEnd, OpensTheBundleFolderAndTheUriAlike)
{
    // Set before the first plug-in is made, because the bare URI in the list below can be found
    // just by searching this path. The 1 replaces a value already in the environment.
    setenv("LV2_PATH", VELTRANA_LV2_BUNDLE_PATH, 1);
    for (const std::string& name : {kBundle, kBundle + "/", std::string(kLv2PluginUri)}) {
        SCOPED_TRACE(name);
        Lv2Plugin plugin(name);
        EXPECT_EQ(plugin.formatName(), "LV2");
        EXPECT_EQ(plugin.numInputs(), 2);
        EXPECT_EQ(plugin.numOutputs(), 2);
        // Stops the test on a mismatch, as the loop below asks the plug-in for each of these
        // indices.
        ASSERT_EQ(plugin.numParameters(), kNumParameters);
        for (int i = 0; i < kNumParameters; ++i) {
            EXPECT_EQ(plugin.parameterName(i), kParameters[i].name);
            EXPECT_EQ(plugin.plainRange(i).minimum, kControlPorts[i].minimum);
            EXPECT_EQ(plugin.plainRange(i).maximum, kControlPorts[i].maximum);
            EXPECT_EQ(plugin.nativeValue(i), lv2PortDefault(i));
        }
        EXPECT_EQ(plugin.parameterDisplay(kWindow), "1 (triangle)");
    }
}

TEST(Lv2BackEnd, PresetsAreListedByLabelAndSetTheStoredValues)
{
    Lv2Plugin plugin(kBundle);
    std::vector<std::string> labels;
    for (int i = 0; i < plugin.numPrograms(); ++i)
        labels.push_back(plugin.programListName(i));
    const std::vector<std::string> expected = {"Cluster of eight voices", "Detune: wide chorus", "Fifth down", "Init",
                                               "Octave up with feedback"};
    ASSERT_EQ(labels, expected);
    // Until a preset is selected there is no current one, which -1 stands for.
    EXPECT_EQ(plugin.currentProgram(), -1);
    plugin.selectProgram(0);
    EXPECT_EQ(plugin.currentProgram(), 0);
    // The programs are listed in label order, not in the order of the table: program 0, "Cluster
    // of eight voices", is entry 3 of kFactoryPresets.
    const auto cluster = presetValues(kFactoryPresets[3]);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(plugin.valueOf(kControlPorts[i].symbol), cluster[i]) << kControlPorts[i].symbol;
}

TEST(Lv2BackEnd, CommandLinesNameParametersByNameOrPortSymbol)
{
    Lv2Plugin plugin(kBundle);
    for (int i = 0; i < kNumParameters; ++i) {
        // The name and the symbol must both lead to the same index, so neither may be taken by
        // another parameter.
        EXPECT_EQ(findParameter(plugin, kParameters[i].name), i);
        EXPECT_EQ(findParameter(plugin, kControlPorts[i].symbol), i);
    }
    // One setting uses the port symbol and the other the parameter name; both are read back by
    // symbol. 45.5 has an exact float form, so it can be compared without a tolerance.
    applySettings(plugin, {parseValueSetting("coarse=7"), parseValueSetting("GrainSize=45.5")});
    EXPECT_EQ(plugin.valueOf("coarse"), 7.0);
    EXPECT_EQ(plugin.valueOf("grain_size"), 45.5);
}

TEST(Lv2BackEnd, RefusesWhatIsNoLv2PluginAsAPluginProblem)
{
    setenv("LV2_PATH", VELTRANA_LV2_BUNDLE_PATH, 1);
    // Three ways to fail, one status: an unknown URI, a folder that exists but is no bundle, and a
    // path that doesn't exist.
    EXPECT_EQ(statusOf("urn:kelvaro:no-such-plugin"), kExitPluginProblem);
    EXPECT_EQ(statusOf(VELTRANA_LV2_BUNDLE_PATH), kExitPluginProblem) << "a folder of bundles is no bundle";
    EXPECT_EQ(statusOf("/nonexistent/Nothing.lv2"), kExitPluginProblem);
}

}  // namespace
