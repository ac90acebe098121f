// The validator on the subject plug-in: clean, it passes everything at the strictest level;
// with one fault, exactly the checks meant for that fault fail (a few neighbours that see the
// same fault from another side may fail with them) and every other check still passes. A
// departure that hosts tolerate warns at the default strictness and fails at the strictest;
// a real defect fails at the default strictness. Our own plug-in passes with no warning.
#include "tests/host/host_test_support.h"
#include "tests/host/validation_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string subject(int fault) { return std::string(SUBJECT_DIR) + "/validation_subject_" + std::to_string(fault) + ".so"; }

// One row of a fault table: which subject to load, at what strictness, and the check names
// expected in the report. Rows are filled by position, so a new field belongs at the end with a
// default, or the existing rows shift.
struct FaultCase {
    const char* name;
    int fault;
    int strictness;
    std::vector<std::string> mustFail;
    // A check listed here may fail, warn or pass; it is tolerated in both the failed and the
    // warned sets but not demanded in either.
    std::vector<std::string> mayFail;  // the same fault seen from another check
    std::vector<std::string> mustWarn = {};
    // Comes after mustWarn, so a row that needs a display but expects no warning still has to
    // write an empty list before the true.
    bool needsDisplay = false;  // the fault is in the editor
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in messages instead
// of a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest makes a new fixture object for each test, so the X server is held in a static member
// and started once for the whole suite rather than once per row.
class FaultySubject : public ::testing::TestWithParam<FaultCase> {
protected:
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite()
    {
        delete server;
        // Reset so that a suite set up again in the same process (with --gtest_repeat, say) does
        // not start from a dangling pointer.
        server = nullptr;
    }
    static XvfbServer* server;
};

XvfbServer* FaultySubject::server = nullptr;

bool listed(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& check)
{
    return std::count(a.begin(), a.end(), check) + std::count(b.begin(), b.end(), check) > 0;
}

// The checks meant for the fault fail or warn; no other check does.
void expectExactlyItsFault(const FaultCase& c, const Validation& v)
{
    // The first two loops catch a fault that goes unnoticed, the last two a check that reacts
    // without being listed. Skipped checks are not looked at here, so a caller whose checks may be
    // skipped has to deal with that beforehand.
    for (const std::string& check : c.mustFail)
        EXPECT_TRUE(v.failed.count(check)) << check << " did not fail\n" << v.text;
    for (const std::string& check : c.mustWarn)
        EXPECT_TRUE(v.warned.count(check)) << check << " did not warn\n" << v.text;
    for (const std::string& check : v.failed)
        EXPECT_TRUE(listed(c.mustFail, c.mayFail, check)) << check << " failed as well\n" << v.text;
    for (const std::string& check : v.warned)
        EXPECT_TRUE(listed(c.mustWarn, c.mayFail, check)) << check << " warned as well\n" << v.text;
    // Warnings alone leave the exit status at 0. Subject 1 shows both sides: at strictness 5 its
    // two checks warn and the status is 0, at 10 the same two fail and it is 1.
    EXPECT_EQ(v.status, c.mustFail.empty() ? 0 : 1) << v.text;
}

TEST_P(FaultySubject, FailsExactlyTheChecksForItsFault)
{
    // The missing display is tested before the validator runs, but the missing probe only after
    // it, because only the report tells whether realtime/quiet was skipped.
    const FaultCase& c = GetParam();
    if (c.needsDisplay && server->display().empty())
        GTEST_SKIP() << "no Xvfb on this machine: the editor's faults need an X display";
    // Without a display of its own the validator meets no X server at all.
    const Validation v =
        validate(subject(c.fault), c.strictness, {"DISPLAY=" + (c.needsDisplay ? server->display() : std::string())});
    // rfind with position 0 can match only at the start, which makes it a prefix test:
    // "realtime/storm" matches, "concurrency/process" does not.
    const auto realtime = [](const std::string& check) { return check.rfind("realtime/", 0) == 0; };
    const bool needsProbe = std::any_of(c.mustFail.begin(), c.mustFail.end(), realtime) ||
                            std::any_of(c.mustWarn.begin(), c.mustWarn.end(), realtime);
    // Only rows that expect a realtime check to fail or warn are given up here. The others, the
    // clean subject among them, are still judged in a build without the probe.
    if (needsProbe && v.skipped.count("realtime/quiet"))
        GTEST_SKIP() << "this build of vst2host has no allocation and lock probe (ThreadSanitizer)";
    expectExactlyItsFault(c, v);
    // With nothing expected to fail, a report that ran hardly any checks would satisfy all the
    // comparisons above, so a minimum number of passes is demanded too.
    if (c.mustFail.empty()) {
        EXPECT_GT(v.passed.size(), 20u) << v.text;
    }
}

// The same fault often appears twice, with its checks moving from mustWarn at strictness 5 to
// mustFail at 10; fault 9 fails at 3, 5 and 10 alike. The name becomes part of the test's name, so
// it must be unique in the table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Validate, FaultySubject,
    ::testing::Values(
        FaultCase{"clean", 0, 10, {}, {}},
        FaultCase{"displayPastItsBuffer", 1, 10, {"dispatcher/opcodes", "parameters/texts"}, {}},
        FaultCase{"allocatesWhileProcessing", 2, 10, {"realtime/quiet", "realtime/storm"}, {}},
        FaultCase{"locksWhileProcessing", 3, 10, {"realtime/quiet", "realtime/storm"}, {}},
        FaultCase{"crashesOnZeroFrames", 5, 10, {"processing/process"}, {}},
        FaultCase{"keepsNaNInItsState", 6, 10, {"bad-audio/finite", "bad-audio/recovery"}, {}},
        FaultCase{"instancesShareState", 7, 10, {"lifecycle/concurrent"},
                  {"processing/block-sizes", "processing/in-place", "processing/accumulate", "processing/sample-rates",
                   "bad-audio/recovery", "lifecycle/activation", "processing/silence"}},
        FaultCase{"processOverwrites", 8, 10, {"processing/accumulate"}, {}},
        FaultCase{"roundsParameters", 9, 10, {"parameters/read-back", "programs/round-trip"}, {}},
        FaultCase{"roundsParametersLeniently", 9, 3, {"parameters/read-back", "programs/round-trip"}, {}},
        FaultCase{"exportsOneEntryName", 10, 10, {"entry/names"}, {}},
        // Old hosts need main; the lowest levels accept a plug-in that has only VSTPluginMain.
        FaultCase{"exportsOneEntryNameLeniently", 10, 2, {}, {}},
        // The departures hosts tolerate: warnings at the default strictness, failures at the strictest.
        FaultCase{"displayPastItsBufferWarns", 1, 5, {}, {}, {"dispatcher/opcodes", "parameters/texts"}},
        FaultCase{"allocatesWhileProcessingWarns", 2, 5, {}, {}, {"realtime/quiet", "realtime/storm"}},
        FaultCase{"locksWhileProcessingWarns", 3, 5, {}, {}, {"realtime/quiet", "realtime/storm"}},
        FaultCase{"keepsNaNInItsStateWarns", 6, 5, {}, {}, {"bad-audio/finite", "bad-audio/recovery"}},
        FaultCase{"processOverwritesWarns", 8, 5, {}, {}, {"processing/accumulate"}},
        FaultCase{"exportsOneEntryNameWarns", 10, 5, {}, {}, {"entry/names"}},
        FaultCase{"reservedBytesSetWarns", 11, 5, {}, {}, {"entry/names"}},
        FaultCase{"reservedBytesSet", 11, 10, {"entry/names"}, {}},
        FaultCase{"processIsNullWarns", 12, 5, {}, {}, {"entry/record"}},
        FaultCase{"processIsNull", 12, 10, {"entry/record"}, {}},
        FaultCase{"editorSizeOnceOpenWarns", 13, 5, {}, {}, {"entry/editor-flag", "editor/rect"}, true},
        FaultCase{"editorSizeOnceOpen", 13, 10, {"entry/editor-flag", "editor/rect"}, {}, {}, true},
        FaultCase{"namesPastSixteenBytesWarns", 14, 5, {}, {}, {"dispatcher/opcodes", "parameters/texts"}},
        FaultCase{"namesPastSixteenBytes", 14, 10, {"dispatcher/opcodes", "parameters/texts"}, {}},
        FaultCase{"ignoresRenamesWarns", 15, 5, {}, {}, {"programs/names"}},
        FaultCase{"ignoresRenames", 15, 10, {"programs/names"}, {}},
        FaultCase{"reportsProgramZeroWarns", 16, 5, {}, {}, {"programs/select"}},
        FaultCase{"reportsProgramZero", 16, 10, {"programs/select"}, {}},
        // VST 2 hosts never read effSetChunk's result: a bad chunk taken is a departure.
        FaultCase{"takesAnyChunkWarns", 23, 5, {}, {}, {"state/bad-states"}},
        FaultCase{"takesAnyChunk", 23, 10, {"state/bad-states"}, {}},
        // Headless scanners meet this one: a note at every strictness.
        FaultCase{"editorRectCrashesHeadless", 22, 10, {}, {}, {"entry/headless-rect"}, true},
        // Real defects: failures at the default strictness.
        FaultCase{"crashesOnZeroFramesByDefault", 5, 5, {"processing/process"}, {}},
        FaultCase{"roundsParametersByDefault", 9, 5, {"parameters/read-back", "programs/round-trip"}, {}},
        FaultCase{"writesPastTheOutputBuffers", 17, 5, {"parameters/processing"}, {}},
        FaultCase{"editorCrashesOpenedTwice", 18, 5, {"editor/process"}, {}, {}, true},
        FaultCase{"crashesOnConcurrentChanges", 19, 5, {"realtime/process", "concurrency/process"}, {}},
        FaultCase{"denormalsBreakItsState", 20, 5, {"bad-audio/finite", "bad-audio/recovery"}, {}},
        FaultCase{"displayPastTheHostBuffer", 21, 5, {"dispatcher/opcodes", "parameters/texts"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fault 4 has a test of its own because a FaultCase cannot say that nothing passes and the
// remaining groups are skipped.
TEST(Validate, WrongMagicFailsTheLoadAndSkipsTheRest)
{
    const Validation v = validate(subject(4), 10);
    EXPECT_EQ(v.status, 1);
    // The whole set is compared, so a second failing check breaks the test as surely as a missing
    // one.
    EXPECT_EQ(v.failed, std::set<std::string>{"entry/load"}) << v.text;
    EXPECT_TRUE(v.passed.empty()) << v.text;
    EXPECT_EQ(v.skipped.size(), 10u) << v.text;  // the other ten groups
}

TEST(Validate, PrintsOneLinePerCheckAndTheSummaryLast)
{
    // Runs the command itself instead of going through validate(), since the layout of the printed
    // lines is what is being tested.
    const ProcessResult run = runHost({"validate", subject(0), "--strictness", "4", "--seconds", "0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines;
    // Splits at newlines and drops any unterminated tail, so the summary has to end in a newline
    // to be found as the last line. For "a\nb\n" the pairs of start and end are 0 and 1, then 2
    // and 3; the search from 4 finds nothing and ends the loop.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    // Must stop the test here: with fewer than two lines the unsigned size() - 2 below would wrap
    // around and index far outside the vector.
    ASSERT_GE(lines.size(), 3u);
    int passed = 0;
    // The two spaces and the match at position 0 keep the summary out of the count, as it begins
    // with a number and has "passed" later in the line.
    for (const std::string& line : lines)
        passed += line.rfind("passed  ", 0) == 0;
    // The expected total is counted from the lines above it, so adding a check to the validator
    // does not break this test, but a summary that disagrees with its own lines does.
    EXPECT_EQ(lines.back(), std::to_string(passed) + " passed, 0 failed");
    EXPECT_EQ(lines[lines.size() - 2], "2 skipped");  // the editor group, and the copy of programs
}

TEST(Validate, PrintsTheWarnedLineBeforeTheSummary)
{
    // The same subject and strictness as the displayPastItsBufferWarns row, which is why exactly
    // two warned lines and a status of 0 are expected.
    const ProcessResult run = runHost({"validate", subject(1), "--strictness", "5", "--seconds", "0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    // The tail is read back to size() - 3, and at least one check line should stand before those
    // three.
    ASSERT_GE(lines.size(), 4u);
    int passed = 0, warned = 0;
    for (const std::string& line : lines) {
        passed += line.rfind("passed  ", 0) == 0;
        warned += line.rfind("warned  ", 0) == 0;
    }
    EXPECT_EQ(warned, 2) << run.out;  // the display text, seen by the sweep and by the parameters
    // The tail has a fixed order: the skipped count, the warned count, then the passed and failed
    // totals. The clean run above has no warned count, so there the skipped line is second to
    // last.
    EXPECT_EQ(lines.back(), std::to_string(passed) + " passed, 0 failed");
    EXPECT_EQ(lines[lines.size() - 2], "2 warned");
    EXPECT_EQ(lines[lines.size() - 3], "2 skipped");
}

// The parameter is the strictness.
class OurPlugin : public ::testing::TestWithParam<int> {};

TEST_P(OurPlugin, PassesWithoutAWarning)
{
    // Declared before the validation so that the X server outlives it. Unlike the faulty subjects,
    // a machine without Xvfb does not skip this test; the validator is then given an empty
    // DISPLAY.
    const XvfbServer server;
    const Validation v = validate(VELTRANA_PLUGIN, GetParam(), {"DISPLAY=" + server.display()});
    EXPECT_EQ(v.status, 0) << v.text;
    EXPECT_TRUE(v.failed.empty()) << v.text;
    // Needs its own expectation, because a run with warnings still exits with 0.
    EXPECT_TRUE(v.warned.empty()) << v.text;
}

INSTANTIATE_TEST_SUITE_P(Validate, OurPlugin, ::testing::Values(1, 5, 10),
                         [](const auto& info) { return "strictness" + std::to_string(info.param); });

// The same plug-in as built in the other formats: each passes its own groups, with no warning.
struct BuiltFormat {
    // Both pointers are borrowed, so the strings must live as long as the test parameters do, as
    // string literals do.
    const char* name;
    const char* path;
    int strictness;
};

// Prints the strictness as well, since each format's name occurs at three levels.
void PrintTo(const BuiltFormat& f, std::ostream* out) { *out << f.name << " at " << f.strictness; }

class OurPluginInItsFormats : public ::testing::TestWithParam<BuiltFormat> {};

TEST_P(OurPluginInItsFormats, PassesWithoutAWarning)
{
    const BuiltFormat& f = GetParam();
    const XvfbServer server;
    const Validation v = validate(f.path, f.strictness, {"DISPLAY=" + server.display()});
    EXPECT_EQ(v.status, 0) << v.text;
    EXPECT_TRUE(v.failed.empty()) << v.text;
    EXPECT_TRUE(v.warned.empty()) << v.text;
    // Guards against a bundle that loads but is hardly checked: empty failed and warned sets alone
    // would let it through.
    EXPECT_GT(v.passed.size(), 10u) << v.text;
}

std::vector<BuiltFormat> builtFormats()
{
    std::vector<BuiltFormat> formats;
    // Each format that is built adds three entries, so all three formats give nine and a build
    // with none of them gives an empty list.
    for (int strictness : {1, 5, 10}) {
#if defined(VELTRANA_LV2_BUNDLE)
        formats.push_back({"lv2", VELTRANA_LV2_BUNDLE, strictness});
#endif
#if defined(VELTRANA_VST3_BUNDLE)
        formats.push_back({"vst3", VELTRANA_VST3_BUNDLE, strictness});
#endif
#if defined(VELTRANA_CLAP_MODULE)
        formats.push_back({"clap", VELTRANA_CLAP_MODULE, strictness});
#endif
    }
    return formats;
}

// Without this line GoogleTest reports a failure when builtFormats() is empty and the suite
// therefore gets no tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OurPluginInItsFormats);
// The strictness has to be part of the name, as in lv2Strictness10, or the three entries of a
// format would collide.
INSTANTIATE_TEST_SUITE_P(Validate, OurPluginInItsFormats, ::testing::ValuesIn(builtFormats()), [](const auto& info) {
    return std::string(info.param.name) + "Strictness" + std::to_string(info.param.strictness);
});

#if defined(LV2_SUBJECTS)
// The LV2 subject, one bundle per fault (fixtures/lv2_subject.cpp lists them).
std::string lv2Subject(int fault) { return std::string(SUBJECT_DIR) + "/lv2_subject_" + std::to_string(fault) + ".lv2"; }

// Shares FaultCase and expectExactlyItsFault with the VST 2 subject but no X server: each test
// makes its own display object.
class FaultyLv2Subject : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyLv2Subject, FailsExactlyTheChecksForItsFault)
{
    const FaultCase& c = GetParam();
    // Has to stay alive until validate() returns, as the environment passed there comes from it.
    const DisplayWhenNeeded display(c.needsDisplay);
    if (display.missing())
        GTEST_SKIP() << "no Xvfb on this machine: the editor's faults need an X display";
    const Validation v = validate(lv2Subject(c.fault), c.strictness, display.environment());
    // Fault 9 is the one LV2 row that expects realtime checks to fail, so it is picked out by
    // number. A new row that depends on the probe has to be added to this condition.
    if (c.fault == 9 && v.skipped.count("realtime/quiet"))
        GTEST_SKIP() << "this build of vst2host has no allocation and lock probe (ThreadSanitizer)";
    expectExactlyItsFault(c, v);
    if (c.mustFail.empty()) {
        EXPECT_GT(v.passed.size(), 10u) << v.text;
    }
}

// Fault numbers count separately for each subject: 5 keeps its history on activation here, but
// crashes on zero frames in the VST 2 table. The clean bundle runs at 10 and at 5, so neither
// level may raise a false alarm.
INSTANTIATE_TEST_SUITE_P(
    Validate, FaultyLv2Subject,
    ::testing::Values(
        FaultCase{"clean", 0, 10, {}, {}},
        FaultCase{"cleanByDefault", 0, 5, {}, {}},
        FaultCase{"namesAnInterfaceItLacks", 1, 5, {"bundle/library"}, {}},
        FaultCase{"defaultOutsideItsRange", 2, 5, {"bundle/ports"}, {}},
        FaultCase{"writesOnZeroFrames", 3, 5, {"processing/zero-frames"}, {}},
        FaultCase{"wrongInPlace", 4, 5, {"processing/in-place"}, {}},
        // A saved state restores the ports, not the history a fresh instance lacks.
        FaultCase{"activateKeepsHistoryWarns", 5, 5, {}, {}, {"lifecycle/activation", "state/round-trip"}},
        FaultCase{"activateKeepsHistory", 5, 10, {"lifecycle/activation", "state/round-trip"}, {}},
        FaultCase{"instancesShareState", 6, 5, {"lifecycle/instances", "lifecycle/concurrent"}, {}},
        // The "Full" preset: gain 1.
        FaultCase{"infiniteAtItsMaximum", 7, 5, {"parameters/extremes", "presets/apply", "programs/select"}, {}},
        FaultCase{"presetNamesAnUnknownPort", 8, 5, {"presets/data"}, {}},
        FaultCase{"allocatesThoughHardRealtime", 9, 5, {"realtime/quiet", "realtime/changes"}, {}},
        FaultCase{"keepsNaNInItsStateWarns", 10, 5, {}, {}, {"bad-audio/non-finite"}},
        FaultCase{"keepsNaNInItsState", 10, 10, {"bad-audio/non-finite"}, {}},
        FaultCase{"clampsItsGainInputWhileRunning", 11, 5, {"concurrency/values-while-processing"}, {}},
        FaultCase{"notFiniteAbove96kHz", 12, 5, {"processing/sample-rates"}, {}},
        FaultCase{"subnormalFromActivationWarns", 13, 5, {}, {}, {"processing/silence"}},
        FaultCase{"subnormalFromActivation", 13, 10, {"processing/silence"}, {}},
        FaultCase{"stateRestoresNothing", 14, 5, {"state/round-trip", "state/twice"}, {}},
        // The editor refuses every open after the first in the process: each check meets it.
        FaultCase{"editorOpensOnlyOnce", 15, 5,
                  {"editor/open-close", "editor/open-twice", "editor/close-twice", "editor/idle-before-open",
                   "editor/resize", "editor/several"},
                  {}, {}, true},
        FaultCase{"editorKeepsAskingToGrow", 16, 5, {"editor/resize"}, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the same faulty bundles as the table above, this time for the wording of one check's
// failure instead of the set of checks that fail.
class Lv2FailureLine : public ::testing::TestWithParam<LineCase> {};

// What a failing check of the shared set says names the fault: the parameter, the rate, the
// step or the sizes, as a developer needs them to find it.
TEST_P(Lv2FailureLine, SaysWhatFailedAndWhere) { expectFailureLine(lv2Subject(GetParam().fault), GetParam()); }

// Each row gives a fault, a check it fails and pieces of text its message should contain. The
// clamped input expects 0.899999976, the float nearest to 0.9 written with nine significant
// digits, which is enough to tell any float from its neighbours. Changing how numbers are printed
// in a message therefore means changing these rows.
INSTANTIATE_TEST_SUITE_P(
    Validate, Lv2FailureLine,
    ::testing::Values(
        LineCase{"clampedInput", 11, "concurrency/values-while-processing", {"parameter 0 (Gain)", "0.75", "0.899999976"}},
        LineCase{"rate", 12, "processing/sample-rates", {"176400 Hz", "192000 Hz", "not finite"}},
        LineCase{"stateBytes", 14, "state/round-trip", {"saves other bytes"}},
        LineCase{"secondOpen", 15, "editor/open-close", {"cycle 2", "refused to open"}, true},
        LineCase{"growing", 16, "editor/resize", {"asked for 203 by 100", "206 by 100"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A URI is looked up on LV2_PATH, not taken for a file; an unknown one fails the load alone.
TEST(Validate, FindsAnLv2PluginByItsUriOnTheLv2Path)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "validate-lv2-path";
    // The directory's name is fixed, so one left by an interrupted run is cleared first; creating
    // the link over an existing one would throw.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    // A relative link target is resolved from the link's own directory, so SUBJECT_DIR has to be
    // an absolute path for this link to lead to the bundle.
    std::filesystem::create_directory_symlink(lv2Subject(0), path / "subject.lv2");
    // HOME points at the test directory too, so that bundles installed in the user's own home
    // cannot affect the result.
    const std::vector<std::string> environment = {"LV2_PATH=" + path.string(), "HOME=" + path.string()};
    const Validation found = validate("urn:veltrana:validation-subject", 5, environment);
    EXPECT_EQ(found.status, 0) << found.text;
    EXPECT_GT(found.passed.size(), 10u) << found.text;
    // Uses the same environment as the lookup that succeeded, so the URI is the only difference.
    // The status is 1, a failed check, whereas a file path that does not exist gives 3 in the
    // usage cases below.
    const Validation unknown = validate("urn:veltrana:no-such-plugin", 5, environment);
    EXPECT_EQ(unknown.status, 1) << unknown.text;
    EXPECT_EQ(unknown.failed, std::set<std::string>{"bundle/load"}) << unknown.text;
    EXPECT_TRUE(unknown.passed.empty()) << unknown.text;
    // remove_all deletes the link itself and does not follow it, so the subject's bundle stays in
    // place for the other tests.
    std::filesystem::remove_all(path);
}
#endif

// Command lines the tool should turn down before any validation, with the exit status of each: 64,
// the customary code for a usage error, or 3 for a plug-in file that is not there.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class ValidateUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ValidateUsage, RefusesWithItsStatus)
{
    const UsageCase& c = GetParam();
    std::vector<std::string> arguments = {"validate"};
    // SUBJECT stands for the clean plug-in's path, which is put together at run time. With a good
    // plug-in in place, only the option under test can be the reason for the refusal.
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "SUBJECT" ? subject(0) : argument);
    const ProcessResult run = runHost(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Exactly one newline means a single, terminated message: a usage text of several lines would
    // fail here, and so would silence.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Strictness 0 and 11 lie just outside 1 and 10, the lowest and highest levels that other tests
// here run with. The noPlugin row runs the bare validate command.
INSTANTIATE_TEST_SUITE_P(
    Validate, ValidateUsage,
    ::testing::Values(UsageCase{"strictnessZero", {"SUBJECT", "--strictness", "0"}, 64},
                      UsageCase{"strictnessEleven", {"SUBJECT", "--strictness", "11"}, 64},
                      UsageCase{"secondsNegative", {"SUBJECT", "--seconds", "-1"}, 64},
                      UsageCase{"seedNotANumber", {"SUBJECT", "--seed", "x"}, 64},
                      UsageCase{"noPlugin", {}, 64},
                      UsageCase{"missingFile", {"/nonexistent/plugin.so"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
