// vst2host's CLAP back end: on the built Veltrana.clap its renders equal the VST 2 plug-in's
// bit for bit for the same settings, a change at frame k changes nothing before k, info
// describes it; bad modules and bad settings are refused with their status and one line.
// vst2host validate on the CLAP subject: clean, every group passes at the strictest level;
// with one fault, the checks meant for it fail and every other check still passes.
#include "host_test_support.h"
#include "validation_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The fault number becomes part of the file name, so subject(12) gives clap_subject_12.clap in
// PROBE_DIR. Number 0 is the module the test of the subject without a fault validates; the numbers
// from 1 to 24 are the ones the FaultCase table below pairs with checks.
std::string subject(int fault) { return std::string(PROBE_DIR) + "/clap_subject_" + std::to_string(fault) + ".clap"; }

// Shared by the tests that run the host on Veltrana.clap, and by ClapRefusal through inheritance.
// A test writes its own in.wav before it calls render(); the fixture supplies the folder and the
// skip, not the input.
class ClapBackEnd : public testing::Test {
protected:
    // The initialiser runs while googletest constructs the fixture, when the current test is
    // already known, so the folder can take its name. In a parameterised test that name carries
    // the case after a slash.
    ScratchFolder scratch{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string path(const std::string& name) const { return (scratch / name).string(); }

    void SetUp() override
    {
#if !defined(VELTRANA_CLAP_PATH)
        // Skipping in SetUp keeps the test body from running, so no test of this fixture gets as
        // far as using the empty kClap.
        GTEST_SKIP() << "this build makes no Veltrana.clap";
#endif
    }

    // The output of a render with these options.
    TestAudio render(const std::string& plugin, const std::vector<std::string>& options)
    {
        // In and out are the same two paths on each call. The result is therefore read into memory
        // before returning, and two renders can be compared although the second writes to the
        // first one's out.wav.
        std::vector<std::string> arguments = {"render", plugin, path("in.wav"), path("out.wav"), "--quiet"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ProcessResult run = runHost(arguments);
        // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and
        // so compile only in functions returning void. After a failed run the reading below still
        // takes place.
        EXPECT_EQ(run.status, 0) << run.err;
        return readWithSndfile(path("out.wav"));
    }
};

#if defined(VELTRANA_CLAP_PATH)
const std::string kClap = VELTRANA_CLAP_PATH;
#else
// Empty just to let the tests below compile in a build without the module; the fixture's SetUp and
// the skip in OurClapModule keep it from being used.
const std::string kClap;
#endif

TEST_F(ClapBackEnd, RendersWhatTheVst2PluginRendersForTheSameSettings)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 20000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> cluster = {"--param", "NumVoices=1", "--param", "Coarse=0.8", "--param",
                                              "Feedback=0.8", "--param", "Spread=0.2", "--tail", "0.2"};
    // Each case has a list of options per format because the last one spells the same settings
    // differently: Coarse is 7 as a plain value for CLAP and 0.65625 normalised for VST 2. The
    // 0.111111112 for Window is 1/9 as a float. In the other rows both lists are equal.
    const struct {
        const char* name;
        std::vector<std::string> clap, vst2;
    } cases[] = {
        {"start values, blocks of 512", {}, {}},
        {"blocks of 1", {"--block", "1"}, {"--block", "1"}},
        {"blocks of 7", {"--block", "7", "--param", "GrainSize=0.9"}, {"--block", "7", "--param", "GrainSize=0.9"}},
        {"blocks of 4096 with feedback", cluster, cluster},
        {"by index", {"--param", "3=0.25", "--param", "6=0.5"}, {"--param", "3=0.25", "--param", "6=0.5"}},
        // Plain values against the normalised values that map to them in VST 2.
        {"plain values",
         {"--value", "Coarse=7", "--value", "GrainSize=150.5", "--value", "Window=2", "--value", "NumVoices=4"},
         {"--param", "Coarse=0.65625", "--param", "GrainSize=0.5", "--param", "Window=0.111111112", "--param",
          "NumVoices=0.5"}},
    };
    for (const auto& c : cases) {
        const TestAudio vst2 = render(VELTRANA_PLUGIN_PATH, c.vst2);
        const TestAudio clap = render(kClap, c.clap);
        ASSERT_EQ(clap.channels, 2) << c.name;
        // Compared with plain equality and no tolerance, so a single sample that differs, or one
        // frame too many, fails the case.
        EXPECT_EQ(clap.frames, vst2.frames) << c.name;
    }
}

// A change at frame k, inside a block, leaves every frame before k as it was and changes the
// output from k on (a new pitch may first differ a sample later: the grains' read position
// starts where it was).
TEST_F(ClapBackEnd, AChangeAtAFrameChangesTheOutputFromThatFrame)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 8000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const TestAudio plain = render(kClap, {"--block", "1000"});
    // With blocks of 1000 frames, 1500 lies 500 frames into the second block, 2750 lies 750 into
    // the third and 4001 is the second frame of the fifth. The change at 0 covers the very first
    // frame of the render.
    const struct {
        const char* at;
        std::size_t frame;
    } cases[] = {{"1500:Coarse=0.9", 1500}, {"2750:DryWet=0", 2750}, {"4001:Bypass=1", 4001}, {"0:Fine=0", 0}};
    for (const auto& c : cases) {
        // The block size is the same as for the plain render, which leaves the change as the one
        // difference between the two runs.
        const TestAudio changed = render(kClap, {"--block", "1000", "--at", c.at});
        // Must hold before std::mismatch, which walks the second range for the length of the first
        // and would read past the end of a shorter one.
        ASSERT_EQ(changed.frames.size(), plain.frames.size()) << c.at;
        const auto first = std::mismatch(plain.frames.begin(), plain.frames.end(), changed.frames.begin());
        // If nothing differs, mismatch returns the end, and the frame worked out below would point
        // past the audio instead of at a change.
        ASSERT_NE(first.first, plain.frames.end()) << c.at << " changed nothing";
        // The samples of the two channels are interleaved, so half the sample index is the frame:
        // samples 3000 and 3001 both belong to frame 1500.
        const std::size_t frame = static_cast<std::size_t>(first.first - plain.frames.begin()) / 2;
        EXPECT_GE(frame, c.frame) << c.at;
        // The first difference may lie at k or up to three frames later. For the change at 1500,
        // frames 1500 to 1503 pass; 1499 fails the check above and 1504 fails this one.
        EXPECT_LT(frame, c.frame + 4) << c.at;
    }
}

TEST_F(ClapBackEnd, InfoDescribesThePlugInAndItsPlainValues)
{
    // One parameter is set by its plain value and one by its normalised value, yet info reports
    // both as plain: DryWet=0.25 is expected as 25 below.
    const ProcessResult run = runHost({"info", kClap, "--value", "Coarse=-5", "--param", "DryWet=0.25", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info.at("format"), "CLAP");
    EXPECT_EQ(info.at("pluginID"), "com.kelvaro.veltrana");
    // JSON arrays compare in order, so the same features listed in another order would fail.
    EXPECT_EQ(info.at("features"), nlohmann::json::parse(R"(["audio-effect","pitch-shifter","stereo"])"));
    EXPECT_EQ(info.at("numInputs"), 2);
    EXPECT_EQ(info.at("numOutputs"), 2);
    EXPECT_EQ(info.at("state"), true);
    const auto& parameters = info.at("parameters");
    // The table below reads up to index 7, and operator[] on a constant JSON array does not check
    // its bounds. Asserting the size first stops the test before such a read.
    ASSERT_GE(parameters.size(), 8u);
    // Coarse and DryWet come from the options above; NumVoices and Spread were not set and show
    // the values the plug-in starts with.
    const struct {
        int index;
        const char* name;
        double value;
    } expected[] = {{0, "NumVoices", 2.0}, {3, "Coarse", -5.0}, {6, "DryWet", 25.0}, {7, "Spread", 1.0}};
    for (const auto& e : expected) {
        EXPECT_EQ(parameters[e.index].at("name"), e.name);
        EXPECT_DOUBLE_EQ(parameters[e.index].at("value").get<double>(), e.value) << e.name;
        // The text itself is left open; it just has to be there.
        EXPECT_FALSE(parameters[e.index].at("display").get<std::string>().empty()) << e.name;
    }
}

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;  // {C}: Veltrana.clap, {S}N: subject N, {F}name: scratch file
    int status;
    // A piece of the message and not the whole line, so the wording around it may change.
    const char* says;
};

// googletest finds this overload through the type's namespace and uses it in failure messages;
// without it the case would be printed as raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

// Takes the scratch folder and the skip from ClapBackEnd. In a build without Veltrana.clap all its
// cases are skipped, including those that use just a subject or a scratch file.
class ClapRefusal : public ClapBackEnd, public testing::WithParamInterface<Refusal> {};

TEST_P(ClapRefusal, ExitsWithItsStatusAndOneLine)
{
    const Refusal& c = GetParam();
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 500), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeFile(path("text.clap"), "not a library");
    // A real shared library under a .clap name: it gets past loading, and the refusal has to come
    // from the missing entry symbol. text.clap above covers the file that does not load at all.
    std::filesystem::copy_file(std::string(PROBE_DIR) + "/probe_stereo.so", path("vst2.clap"));
    std::filesystem::create_directory(scratch / "folder.clap");
    std::vector<std::string> arguments;
    // The markers are replaced here because the table is built before any test runs, when there is
    // no scratch folder yet. "{S}12" becomes subject(12) and "{F}in.wav" the in.wav written above.
    for (const std::string& a : c.arguments) {
        if (a == "{C}")
            arguments.push_back(kClap);
        else if (a.rfind("{S}", 0) == 0)
            arguments.push_back(subject(std::stoi(a.substr(3))));
        else if (a.rfind("{F}", 0) == 0)
            arguments.push_back(path(a.substr(3)));
        else
            arguments.push_back(a);
    }
    const ProcessResult run = runHost(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Counts line ends, so a second line fails, and so does a message without its newline.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.wav"));
}

// In these rows status 3 goes with a path that is missing or is a folder, 2 with a file that is
// there but cannot serve as a module, and 64 with an option that is refused. The names become
// parts of test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClapRefusal,
    testing::Values(
        Refusal{"missingModule", {"info", "{F}none.clap"}, 3, "no such file"},
        Refusal{"folder", {"info", "{F}folder.clap"}, 3, "is a folder"},
        Refusal{"notALibrary", {"info", "{F}text.clap"}, 2, "cannot load as a library"},
        Refusal{"vst2Library", {"info", "{F}vst2.clap"}, 2, "exports no clap_entry"},
        Refusal{"preReleaseVersion", {"info", "{S}12"}, 2, "before 1.0"},
        Refusal{"initRefuses", {"render", "{S}13", "{F}in.wav", "{F}out.wav"}, 2, "init refused"},
        Refusal{"program", {"render", "{C}", "{F}in.wav", "{F}out.wav", "--program", "0"}, 64, "programs"},
        Refusal{"valueOutsideRange", {"render", "{C}", "{F}in.wav", "{F}out.wav", "--value", "Coarse=30"}, 64,
                "--value Coarse=30: Coarse takes a number from -24 to 24"},
        Refusal{"unknownName", {"render", "{C}", "{F}in.wav", "{F}out.wav", "--param", "Pitch=0.5"}, 64,
                "no parameter named 'Pitch'"},
        Refusal{"atUnknownParameter", {"render", "{C}", "{F}in.wav", "{F}out.wav", "--at", "10:99=0.5"}, 64,
                "no such parameter"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --- validate on the subject ----------------------------------------------------------------

struct FaultCase {
    const char* name;
    int fault;
    // The checks that have to fail. Together with mayFail it bounds the result from both sides: a
    // failure named in neither list fails the test.
    std::vector<std::string> mustFail;
    std::vector<std::string> mayFail = {};  // the same fault seen from another check
    int strictness = 5;                      // a departure fails from the strict levels on
    bool needsDisplay = false;               // the fault is in the editor
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultyClapSubject : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyClapSubject, FailsTheChecksForItsFault)
{
    const FaultCase& c = GetParam();
    // Declared before the validate run and kept until the test ends, because the environment it
    // hands over is in use during that run.
    const DisplayWhenNeeded display(c.needsDisplay);
    if (display.missing())
        GTEST_SKIP() << "no Xvfb on this machine: the editor's faults need an X display";
    const Validation result = validate(subject(c.fault), c.strictness, display.environment());
    EXPECT_EQ(result.status, 1) << result.text;
    for (const std::string& check : c.mustFail)
        EXPECT_TRUE(result.failed.count(check)) << check << " did not fail:\n" << result.text;
    // The reverse of the loop above. For staleValues, processing/events may fail or pass, but a
    // failure of state/streams would be reported here.
    for (const std::string& check : result.failed)
        EXPECT_TRUE(std::count(c.mustFail.begin(), c.mustFail.end(), check) ||
                    std::count(c.mayFail.begin(), c.mayFail.end(), check))
            << check << " failed too:\n"
            << result.text;
}

// Subjects 12 and 13 are also in the refusal table, where info and render end with 2; here
// validate has to finish its report and end with 1. Fields left out take their defaults, so a row
// that needs a display must also spell out mayFail and strictness. Fault 21 is the one row run at
// 10 instead of 5.
INSTANTIATE_TEST_SUITE_P(
    Validate, FaultyClapSubject,
    testing::Values(
        FaultCase{"anyFactoryId", 1, {"module/entry"}},
        FaultCase{"idPrefix", 2, {"module/create"}},
        // Two instances at once need a nested init: the groups that make two cannot load.
        FaultCase{"noNestedInit", 3, {"module/entry"},
                  {"lifecycle/load", "parameters/load", "processing/load", "state/load", "concurrency/load"}},
        FaultCase{"hostCalledInCreate", 4, {"module/create", "lifecycle/transitions"},
                  {"lifecycle/qtractor-order", "parameters/flush", "processing/events", "state/streams"}},
        FaultCase{"noRescanAfterLoad", 5, {"state/streams"}},
        FaultCase{"acceptsEmptyState", 6, {"state/bad-states"}},
        FaultCase{"allocatesInProcess", 7, {"realtime/quiet", "realtime/changes"}},
        FaultCase{"eventsAtBlockStart", 8, {"processing/sample-offsets"}},
        FaultCase{"foreignEventSpace", 9, {"parameters/flush"}},
        FaultCase{"staleValues", 10, {"parameters/flush", "concurrency/values-while-processing"}, {"processing/events"}},
        FaultCase{"writesInZeroFrames", 11, {"processing/events", "processing/zero-frames"}},
        FaultCase{"preReleaseVersion", 12, {"module/load"}},
        FaultCase{"initRefuses", 13, {"module/load"}},
        FaultCase{"stateLacksAParameter", 14, {"state/round-trip", "state/twice"}},
        // Host calls at the wrong time fail the checks during which they come.
        FaultCase{"flushRequestedFromAudio", 15, {"lifecycle/transitions", "processing/events"},
                  {"lifecycle/qtractor-order", "state/streams", "parameters/flush"}},
        FaultCase{"latencyChangedWhileProcessing", 16, {"lifecycle/transitions", "processing/events"},
                  {"lifecycle/qtractor-order", "state/streams", "parameters/flush"}},
        // The audio thread's changes reach the maximum as well.
        FaultCase{"infiniteAtItsMaximum", 17, {"parameters/extremes"}, {"concurrency/values-while-processing"}},
        // Flush and 0-frame blocks see the value that creeps as well.
        FaultCase{"valueCreepsWhenSetAgain", 18, {"parameters/read-back"}, {"parameters/flush", "processing/events"}},
        FaultCase{"instancesShareAnEcho", 19, {"lifecycle/instances", "lifecycle/concurrent"}},
        FaultCase{"notFiniteAbove96kHz", 20, {"processing/sample-rates"}},
        FaultCase{"subnormalTailFromActivation", 21, {"processing/silence"}, {}, 10},
        FaultCase{"stateAddsToItsMode", 22, {"state/round-trip", "state/twice"}},
        // Every check that makes the editor a second time meets the refusal.
        FaultCase{"editorRefusesItsSecondWindow", 23,
                  {"editor/open-close", "editor/open-twice", "editor/close-twice", "editor/idle-before-open"}, {}, 5, true},
        FaultCase{"editorKeepsItsSizeAfterAskingForAnother", 24, {"editor/resize"}, {}, 5, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class ClapFailureLine : public testing::TestWithParam<LineCase> {};

// What a failing check of the shared set says names the fault.
TEST_P(ClapFailureLine, SaysWhatFailedAndWhere) { expectFailureLine(subject(GetParam().fault), GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Validate, ClapFailureLine,
    testing::Values(LineCase{"creepingValue", 18, "parameters/read-back",
                             {"parameter 0 (Gain) set to 0 reads back 0.00100000005", "set again reads back 0.00200000009"}},
                    LineCase{"sharedEcho", 19, "lifecycle/concurrent", {"on its own thread differs from a lone instance"}},
                    LineCase{"rate", 20, "processing/sample-rates", {"176400 Hz", "after changing the rate"}},
                    LineCase{"stateAdds", 22, "state/round-trip", {"parameter 1 (Mode) came back as 1 instead of 2"}},
                    LineCase{"askedSize", 24, "editor/resize", {"asked for 400 by 300", "200 by 100"}, true}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ValidateClap, TheCleanSubjectPassesEveryCheckAtEveryStrictness)
{
    for (int strictness : {1, 10}) {
        const Validation result = validate(subject(0), strictness);
        EXPECT_EQ(result.status, 0) << result.text;
        EXPECT_TRUE(result.failed.empty() && result.warned.empty()) << result.text;
        // Empty lists of failures and warnings would also come from a run that did nothing, so
        // each group must show at least one pass. The editor's group is not asked for, and no
        // display is handed over here.
        for (const char* group : {"module/", "lifecycle/", "parameters/", "processing/", "state/", "concurrency/",
                                  "bad-audio/"})
            EXPECT_TRUE(std::any_of(result.passed.begin(), result.passed.end(),
                                    [group](const std::string& name) { return name.rfind(group, 0) == 0; }))
                << group << " passed nothing:\n"
                << result.text;
    }
}

// Veltrana's own module: every check passes, none warns, at every strictness.
class OurClapModule : public testing::TestWithParam<int> {};

// Not built on ClapBackEnd, since it needs no scratch files, and so it carries its own skip for
// builds without the module.
TEST_P(OurClapModule, PassesWithoutAWarning)
{
#if !defined(VELTRANA_CLAP_PATH)
    GTEST_SKIP() << "this build makes no Veltrana.clap";
#endif
    // The editor group runs in a display of its own.
    const XvfbServer server;
    const Validation result = validate(kClap, GetParam(), {"DISPLAY=" + server.display()});
    EXPECT_EQ(result.status, 0) << result.text;
    EXPECT_TRUE(result.failed.empty()) << result.text;
    EXPECT_TRUE(result.warned.empty()) << result.text;
    // Stricter than the subject's test above, which does not look at skipped checks: here a check
    // left out, for instance for want of a display, counts as a failure.
    EXPECT_TRUE(result.skipped.empty()) << result.text;
}

INSTANTIATE_TEST_SUITE_P(Validate, OurClapModule, testing::Values(1, 5, 10),
                         [](const testing::TestParamInfo<int>& info) { return "strictness" + std::to_string(info.param); });

}  // namespace
