// vst2host on effects that are not ours (the probe fixtures), and every kind of bad input:
// the exit status, one line on standard error, and no output file left behind; info's
// columns and program notes on each of our formats beside the probe.
#include "host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

#ifdef VELTRANA_LV2_BUNDLE
// Each format gets a flag and a path in both branches, so the tables below compile in every build.
// A case for a format that was not built is skipped by its flag before its path reaches the host.
constexpr bool kHaveLv2 = true;
const char* const kLv2Bundle = VELTRANA_LV2_BUNDLE;
#else
constexpr bool kHaveLv2 = false;
const char* const kLv2Bundle = "";
#endif
#ifdef VELTRANA_VST3_BUNDLE
constexpr bool kHaveVst3 = true;
const char* const kVst3Bundle = VELTRANA_VST3_BUNDLE;
#else
constexpr bool kHaveVst3 = false;
const char* const kVst3Bundle = "";
#endif
#ifdef VELTRANA_CLAP_MODULE
constexpr bool kHaveClap = true;
const char* const kClapModule = VELTRANA_CLAP_MODULE;
#else
constexpr bool kHaveClap = false;
const char* const kClapModule = "";
#endif

std::string probe(const std::string& name) { return std::string(PROBE_DIR) + "/" + name + ".so"; }

class AnyPlugin : public testing::Test {
protected:
    // Built anew for each test and named after the one now running. For BadInput that name also
    // carries the case's own name after a slash, so cases do not share a folder.
    ScratchFolder scratch{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string path(const std::string& name) const { return (scratch / name).string(); }
};

// The probe's output channel k is input (k mod inputs) x (k + 1) x Gain.
TEST_F(AnyPlugin, MapsChannelsForEveryShapeOfPlugin)
{
    // Both inputs are stored as float, so the samples reach the host unrounded and the outputs can
    // be compared exactly.
    const TestAudio stereo = makeTestAudio(2, 44100, 1000);
    const TestAudio mono = makeTestAudio(1, 44100, 1000, 5);
    writeWithSndfile(path("stereo.wav"), stereo, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeWithSndfile(path("mono.wav"), mono, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // What a plug-in with a single input should receive from a stereo file: the mean of left and
    // right. The frames are interleaved, so frame i sits at 2i and 2i + 1.
    std::vector<float> mix(1000);
    for (std::size_t i = 0; i < 1000; ++i)
        mix[i] = (stereo.frames[2 * i] + stereo.frames[2 * i + 1]) * 0.5f;
    // Takes the samples by value, so the channel passed in keeps its own values for the other
    // rows.
    auto scaled = [](std::vector<float> samples, float factor) {
        for (float& s : samples)
            s *= factor;
        return samples;
    };
    // One expected vector per output channel, with Gain at 1. A mono file feeds both inputs of
    // probe_stereo, so its second output is mono x 2. probe_wide has one input and three outputs,
    // which gives factors 1, 2 and 3. The generator's constants do not depend on the input at all.
    const struct {
        const char* plugin;
        const char* input;
        std::vector<std::vector<float>> expected;
    } cases[] = {
        {"probe_stereo", "stereo.wav", {stereo.channel(0), scaled(stereo.channel(1), 2)}},
        {"probe_stereo", "mono.wav", {mono.channel(0), scaled(mono.channel(0), 2)}},
        {"probe_mono", "stereo.wav", {mix}},
        {"probe_wide", "mono.wav", {mono.channel(0), scaled(mono.channel(0), 2), scaled(mono.channel(0), 3)}},
        {"probe_generator", "stereo.wav", {std::vector<float>(1000, 0.125f), std::vector<float>(1000, 0.25f)}},
        {"probe_accumulating", "stereo.wav", {stereo.channel(0), scaled(stereo.channel(1), 2)}},
    };
    for (const auto& c : cases) {
        const ProcessResult run = runHost({"render", probe(c.plugin), path(c.input), path("out.wav"), "--quiet"});
        // Stops the test on failure, because every case writes the same out.wav and the one from
        // the previous case would otherwise be compared.
        ASSERT_EQ(run.status, 0) << c.plugin << ": " << run.err;
        const TestAudio out = readWithSndfile(path("out.wav"));
        // The channel counts must agree before the loop uses k as an index into expected.
        ASSERT_EQ(out.channels, static_cast<int>(c.expected.size())) << c.plugin;
        for (int k = 0; k < out.channels; ++k)
            EXPECT_EQ(out.channel(k), c.expected[static_cast<std::size_t>(k)]) << c.plugin << " " << c.input << " " << k;
    }
}

// Turns the probe's log into rows of four integers, one per call. The last field is read as a
// floating-point number and cut to an integer, so a line "10 0 0 48000" becomes {10, 0, 0, 48000}.
// Reading ends at the first text that does not fit this pattern.
std::vector<std::vector<long long>> loggedCalls(const std::string& log)
{
    std::vector<std::vector<long long>> calls;
    std::istringstream lines(log);
    long long opcode, index, value;
    double opt;
    while (lines >> opcode >> index >> value >> opt)
        calls.push_back({opcode, index, value, static_cast<long long>(opt)});
    return calls;
}

TEST_F(AnyPlugin, RenderCallsTheSequenceARealHostDoes)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 22050, 100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The file is at 22050 Hz and the option asks for 48000, so the rate in the log and in the
    // output can only have come from --rate. The log path is passed to the host process through
    // its environment.
    const ProcessResult run =
        runHost({"render", probe("probe_stereo"), path("in.wav"), path("out.wav"), "--rate", "48000", "--block",
                 "64", "--program", "1", "--quiet"},
                {"VST2HOST_PROBE_LOG=" + path("calls.log")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Opcodes: open 0, sample rate 10, block size 11, program 67/2/68, mains 12, start 71,
    // stop 72, close 1.
    std::vector<std::vector<long long>> wanted = {
        {0, 0, 0, 0},  {10, 0, 0, 48000}, {11, 0, 64, 0}, {67, 0, 0, 0}, {2, 0, 1, 0}, {68, 0, 0, 0},
        {12, 0, 1, 0}, {71, 0, 0, 0},     {72, 0, 0, 0},  {12, 0, 0, 0}, {1, 0, 0, 0},
    };
    std::vector<std::vector<long long>> sequence;
    for (const auto& call : loggedCalls(readFile(path("calls.log"))))
        if (call[0] != 3)  // effGetProgram, which only reads
            sequence.push_back(call);
    // Compares the whole list, so an extra, missing or reordered call fails. Rate and block size
    // come before mains on (12 with value 1), the program change is enclosed by 67 and 68, and
    // processing stops before mains off (12 with value 0).
    EXPECT_EQ(sequence, wanted);
    EXPECT_EQ(readWithSndfile(path("out.wav")).sampleRate, 48000);
}

TEST_F(AnyPlugin, InfoShowsAnyEffectsIdentityAndTheAutomationItSent)
{
    const ProcessResult run = runHost({"info", probe("probe_wide"), "--param", "gain=0.5", "--json"});
    // Must hold before the next line, since parsing throws on text that is not JSON.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["effect"], "Probe");
    // The name contains quotation marks, so it survives the parse only if the host escapes them.
    EXPECT_EQ(info["product"], "Probe \"quoted\"");
    EXPECT_EQ(info["uniqueID"], "Prbe");
    EXPECT_EQ(info["categoryName"], "effect");
    EXPECT_EQ(info["numInputs"], 1);
    EXPECT_EQ(info["numOutputs"], 3);
    EXPECT_EQ(info["version"], 7);
    // Shows that --param took effect before the parameters were listed.
    EXPECT_EQ(info["parameters"][0]["display"], "0.500");
    EXPECT_EQ(info["parameters"][0]["label"], "x");
    EXPECT_EQ(info["programs"][1]["name"], "Second");
    // The command line sets gain, at index 0, yet the one automation entry is for index 1: it is
    // the value the plug-in sent, not an echo of the setting.
    ASSERT_EQ(info["automation"].size(), 1u);
    EXPECT_EQ(info["automation"][0]["index"], 1);
    EXPECT_EQ(info["automation"][0]["value"].get<float>(), 0.25f);
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;  // {P} plug-in, {I} input, {O} output are replaced
    int status;
    const char* says;  // part of the one line on standard error
};

// Test names are enough in failure messages.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// Joins the scratch folder of AnyPlugin to a table of cases, so each row runs as a test of its own
// with fresh fixtures.
class BadInput : public AnyPlugin, public testing::WithParamInterface<BadCase> {};

// A copy of a built bundle or library under the scratch folder, whose file `damaged` (relative
// to the copy) is cut to its first 64 KiB, or has text that is not Turtle appended (".ttl").
void copyDamaged(const std::filesystem::path& original, const std::filesystem::path& copy,
                 const std::filesystem::path& damaged)
{
    // The recursive option serves both kinds of original: a bundle is copied as a whole folder, a
    // single library as a file.
    std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
    // An empty `damaged` means that the copy is itself the file to spoil; otherwise it names a
    // file inside the copied bundle.
    const std::filesystem::path file = damaged.empty() ? copy : copy / damaged;
    // A description gets text appended, so it still starts as valid Turtle and fails only at its
    // end. Other files are resized, which shortens them only if they are larger than 64 KiB; a
    // smaller file would be padded with zeros instead.
    if (file.extension() == ".ttl")
        writeFile(file, readFile(file) + "\nthis is { not Turtle\n");
    else
        std::filesystem::resize_file(file, 64 * 1024);
}

// Every file under the folder with its contents ("fifo" for a pipe, "->target" for a link),
// so that a refusal can be shown to have changed nothing.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder)
{
    // Keyed by the path relative to the folder, so two snapshots compare equal whatever order the
    // directory is read in. Folders get no entry of their own.
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Links have to be tested first, because is_regular_file follows them and link.wav would
        // be recorded with the contents of in.wav. A pipe is recorded by kind alone, since reading
        // one that has no writer would block.
        if (entry.is_symlink())
            contents[name] = "->" + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_fifo())
            contents[name] = "fifo";
        else if (entry.is_regular_file())
            contents[name] = readFile(entry.path());
    }
    return contents;
}

TEST_P(BadInput, ExitsWithItsStatusOneLineAndNoOutput)
{
    const BadCase& c = GetParam();
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 500), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeWithSndfile(path("in.flac"), makeTestAudio(2, 44100, 500), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeWithSndfile(path("three.wav"), makeTestAudio(3, 44100, 500), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Begins with the right four letters, so a check of those alone would accept it.
    writeFile(path("garbage.wav"), "RIFF but then nothing that makes sense");
    writeFile(path("text.so"), "not a library");
    std::filesystem::create_directory(scratch / "folder.wav");
    // A second name for the same file. Its path has nothing in common with in.wav beyond the
    // folder, so only the file's identity on disk can reveal that they are one.
    std::filesystem::create_hard_link(scratch / "in.wav", scratch / "hard.wav");
    // The target is relative and is resolved from the link's own folder, which is the scratch
    // folder.
    std::filesystem::create_symlink("in.wav", scratch / "link.wav");
    // Opening a pipe for writing waits until someone reads it, and nobody does here, so the host
    // has to refuse it before such an open or the test would hang.
    mkfifo(path("pipe.wav").c_str(), 0644);
    // Fixtures only some cases need, made when a case names them.
    const auto named = [&](const std::string& file) {
        // Searches for the text anywhere in an argument, so "plugin." matches both "{F}plugin.so"
        // and "{F}plugin.png".
        return std::any_of(c.arguments.begin(), c.arguments.end(),
                           [&](const std::string& argument) { return argument.find(file) != std::string::npos; });
    };
    if (named("plugin.")) {
        // The links below are made to this copy and not to the built plug-in, so a host that did
        // overwrite its output would spoil only the scratch folder.
        std::filesystem::copy_file(VELTRANA_PLUGIN_PATH, scratch / "plugin.so");
        std::filesystem::create_hard_link(scratch / "plugin.so", scratch / "plugin.wav");
        // The same library under an image's and a sound file's extension, so the output name suits
        // the command and only the identity check can refuse it.
        std::filesystem::create_hard_link(scratch / "plugin.so", scratch / "plugin.png");
        std::filesystem::create_directory(scratch / "demo");
        // demo is told to write into this folder, where its input.wav already leads to the
        // plug-in. The target is relative to demo, hence the "..".
        std::filesystem::create_symlink("../plugin.so", scratch / "demo" / "input.wav");
    }
    if (named("cut.so"))
        copyDamaged(VELTRANA_PLUGIN_PATH, scratch / "cut.so", "");
#ifdef VELTRANA_LV2_BUNDLE
    if (named("cut.lv2"))
        copyDamaged(VELTRANA_LV2_BUNDLE, scratch / "cut.lv2", "veltrana_lv2.so");
    // The .ttl extension makes copyDamaged append text here, where the case above has the library
    // cut short.
    if (named("broken.lv2"))
        copyDamaged(VELTRANA_LV2_BUNDLE, scratch / "broken.lv2", "veltrana.ttl");
#endif
#ifdef VELTRANA_VST3_BUNDLE
    if (named("cut/Veltrana.vst3")) {
        // The bundle keeps its name, which its inner library shares, and so needs a folder of its
        // own. That folder must exist first, because the copy creates only the last level of its
        // target.
        std::filesystem::create_directory(scratch / "cut");
        copyDamaged(VELTRANA_VST3_BUNDLE, scratch / "cut" / "Veltrana.vst3", "Contents/x86_64-linux/Veltrana.so");
    }
#endif
    // Can be an ordinary condition instead of an #ifdef because kClapModule is defined in every
    // build.
    if (named("cut.clap") && kHaveClap)
        copyDamaged(kClapModule, scratch / "cut.clap", "");
    // Covers the placeholders for built bundles as well as the damaged copies, which are
    // recognised by their extension. It must come before the host runs, since there is then no
    // plug-in to hand over.
    if (((named("{L}") || named(".lv2")) && !kHaveLv2) || ((named("{3}") || named(".vst3")) && !kHaveVst3) ||
        ((named("{C}") || named(".clap")) && !kHaveClap))
        GTEST_SKIP() << "this build has no such plug-in";
    // Both snapshots are taken once every fixture exists; any earlier and the fixtures would count
    // as files left behind. The first is compared for leftover entries, the second for a file
    // rewritten in place.
    const auto before = scratch.entries();
    const auto contentsBefore = folderContents(scratch.path());

    std::vector<std::string> arguments;
    // {V} stands for the built VST 2 plug-in, and {L}, {3} and {C} for the LV2, VST3 and CLAP
    // builds. {P} and {F} are prefixes: "{P}no_entry" becomes that probe's path, and
    // "{F}none/out.wav" a path under the scratch folder. Other arguments, such as "/proc/out.wav",
    // pass unchanged.
    for (const std::string& argument : c.arguments) {
        if (argument == "{V}")
            arguments.push_back(VELTRANA_PLUGIN_PATH);
        else if (argument.rfind("{P}", 0) == 0)
            arguments.push_back(probe(argument.substr(3)));
        else if (argument.rfind("{F}", 0) == 0)
            arguments.push_back(path(argument.substr(3)));
        else if (argument == "{L}" || argument == "{3}" || argument == "{C}")
            arguments.push_back(argument == "{L}" ? kLv2Bundle : argument == "{3}" ? kVst3Bundle : kClapModule);
        else
            arguments.push_back(argument);
    }
    const ProcessResult run = runHost(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    // Exactly one newline means one message that is also properly ended; a second line from a
    // library or the loader would fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".part"), std::string::npos) << "names a temporary file: " << run.err;
    EXPECT_EQ(scratch.entries(), before) << "left files behind";
    // Compared inside EXPECT_TRUE, so a failure does not print the whole contents of audio files
    // and libraries.
    EXPECT_TRUE(folderContents(scratch.path()) == contentsBefore) << "changed a file";
}

// The statuses fall into three groups: 64 for a command line that is wrong, 3 for files that
// cannot be read or written, 2 for a plug-in that exists but cannot be used. So none.so, which is
// absent, gives 3, while text.so, which is present but no library, gives 2. The case names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    testing::Values(
        BadCase{"missingInput", {"render", "{V}", "{F}nope.wav", "{F}out.wav"}, 3, "nope.wav"},
        BadCase{"unreadableInput", {"render", "{V}", "{F}garbage.wav", "{F}out.wav"}, 3, "garbage.wav"},
        BadCase{"folderAsInput", {"render", "{V}", "{F}folder.wav", "{F}out.wav"}, 3, "folder.wav: is a directory"},
        BadCase{"threeChannels", {"render", "{V}", "{F}three.wav", "{F}out.wav"}, 3, "channel count 3"},
        BadCase{"outputFolderMissing", {"render", "{V}", "{F}in.wav", "{F}none/out.wav"}, 3, "does not exist"},
        BadCase{"outputIsAFolder", {"render", "{V}", "{F}in.wav", "{F}folder.wav"}, 3, "is a directory"},
        // A folder where nobody, not even root, may create a file.
        BadCase{"outputCannotBeCreated", {"render", "{V}", "{F}in.wav", "/proc/out.wav"}, 3,
                "/proc/out.wav: cannot create"},
        BadCase{"missingPlugin", {"render", "{F}none.so", "{F}in.wav", "{F}out.wav"}, 3, "none.so"},
        BadCase{"notALibrary", {"render", "{F}text.so", "{F}in.wav", "{F}out.wav"}, 2, "cannot load"},
        BadCase{"noEntry", {"render", "{P}no_entry", "{F}in.wav", "{F}out.wav"}, 2, "neither VSTPluginMain nor main"},
        BadCase{"entryReturnsNull", {"render", "{P}probe_null_entry", "{F}in.wav", "{F}out.wav"}, 2,
                "returned no effect"},
        BadCase{"wrongMagic", {"render", "{P}probe_bad_magic", "{F}in.wav", "{F}out.wav"}, 2, "magic 'Nope'"},
        BadCase{"infoOnNoEntry", {"info", "{P}no_entry"}, 2, "no_entry"},
        BadCase{"unknownOption", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--loud"}, 64, "--loud"},
        BadCase{"blockZero", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--block", "0"}, 64, "--block"},
        BadCase{"badRate", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--rate", "fast"}, 64, "--rate"},
        BadCase{"missingArgument", {"render", "{V}", "{F}in.wav"}, 64,
                "missing arguments; usage: vst2host render PLUGIN INPUT OUTPUT"},
        BadCase{"indexOutOfRange", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--param", "8=0.5"}, 64,
                "0 NumVoices, 1 GrainSize, 2 Window, 3 Coarse, 4 Fine, 5 Feedback, 6 DryWet, 7 Spread"},
        BadCase{"unknownName", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--param", "Pitch=0.5"}, 64,
                "no parameter named 'Pitch'; valid parameters: 0 NumVoices"},
        BadCase{"valueOutOfRange", {"info", "{V}", "--param", "1=1.5"}, 64, "from 0 to 1"},
        BadCase{"programOutOfRange", {"render", "{V}", "{F}in.wav", "{F}out.wav", "--program", "8"}, 64,
                "8 programs"},
        BadCase{"unknownCommand", {"play"}, 64, "unknown command 'play'"},
        BadCase{"demoWithBadPlugin", {"demo", "{P}probe_bad_magic", "--out", "{F}demo"}, 2, "magic"},
        // An output that is one of the command's inputs, however it is spelled.
        BadCase{"outputIsTheInput", {"render", "{V}", "{F}in.wav", "{F}in.wav"}, 3, "is the same file as"},
        BadCase{"outputIsTheInputSpelledAnotherWay", {"render", "{V}", "{F}in.wav", "{F}folder.wav/../in.wav"}, 3,
                "is the same file as"},
        BadCase{"outputIsAHardLinkOfTheInput", {"render", "{V}", "{F}in.wav", "{F}hard.wav"}, 3,
                "is the same file as"},
        BadCase{"outputLinksToTheInput", {"render", "{V}", "{F}in.wav", "{F}link.wav"}, 3, "is the same file as"},
        BadCase{"flacOutputIsTheInput", {"render", "{V}", "{F}in.flac", "{F}./in.flac"}, 3, "is the same file as"},
        BadCase{"renderOutputIsThePlugin", {"render", "{F}plugin.so", "{F}in.wav", "{F}plugin.wav"}, 3,
                "is the same file as"},
        BadCase{"snapshotOutputIsThePlugin", {"snapshot", "{F}plugin.so", "{F}plugin.png"}, 3, "is the same file as"},
        BadCase{"demoInputIsThePlugin", {"demo", "{F}plugin.so", "--out", "{F}demo", "--quiet"}, 3,
                "is the same file as"},
        // A pipe stays a pipe; WAV, which goes back to its header at the end, cannot go there.
        BadCase{"wavIntoAPipe", {"render", "{V}", "{F}in.wav", "{F}pipe.wav"}, 3, "a pipe takes .ogg or .opus"},
        // Damaged plug-ins end in a line of ours, not a crash or the loader's own lines.
        BadCase{"libraryCutShort", {"info", "{F}cut.so"}, 2, "cut short"},
        BadCase{"renderWithALibraryCutShort", {"render", "{F}cut.so", "{F}in.wav", "{F}out.wav"}, 2, "cut short"},
        BadCase{"lv2BinaryCutShort", {"render", "{F}cut.lv2", "{F}in.wav", "{F}out.wav"}, 2, "cut short"},
        BadCase{"lv2DescriptionBroken", {"info", "{F}broken.lv2"}, 2,
                "broken.lv2: the bundle cannot be read (veltrana.ttl:"},
        BadCase{"vst3BinaryCutShort", {"info", "{F}cut/Veltrana.vst3"}, 2, "cut short"},
        BadCase{"clapBinaryCutShort", {"info", "{F}cut.clap"}, 2, "cut short"},
        // --value outside the parameter's range, or not a number: the range in its own unit.
        BadCase{"vst2ValueNotANumber", {"info", "{V}", "--value", "DryWet=abc"}, 64,
                "--value DryWet=abc: DryWet takes a number from 0 to 1 (normalised"},
        BadCase{"lv2ValueNaN", {"info", "{L}", "--value", "DryWet=nan"}, 64,
                "--value DryWet=nan: DryWet takes a number from 0 to 100 (%)"},
        BadCase{"vst3ValueNotANumber", {"info", "{3}", "--value", "Coarse=abc"}, 64,
                "--value Coarse=abc: Coarse takes a number from -24 to 24 (semitone)"},
        BadCase{"vst3ValueOutOfRange", {"info", "{3}", "--value", "Fine=101"}, 64,
                "Fine takes a number from -100 to 100 (cents)"},
        BadCase{"clapValueNotANumber", {"info", "{C}", "--value", "GrainSize=abc"}, 64,
                "--value GrainSize=abc: GrainSize takes a number from 1 to 300"}),
    [](const auto& info) { return info.param.name; });

// The rows of info's parameter table, below its header line.
std::vector<std::string> parameterRows(const std::string& out, std::size_t& displayColumn)
{
    // The heading with its two newlines is 12 characters long, so the text starts at the column
    // header line below it.
    std::istringstream lines(out.substr(out.find("\nparameters\n") + 12));
    std::string header, row;
    std::getline(lines, header);
    // If the header has no such word this becomes the largest size_t, and the caller's check of
    // each row's length then fails.
    displayColumn = header.find("display");
    std::vector<std::string> rows;
    // A blank line ends the table; what follows belongs to another section.
    while (std::getline(lines, row) && !row.empty())
        rows.push_back(row);
    return rows;
}

// Every format's values fit the value column, however the format stores them (an LV2
// port's float read as a double is 30.899999618530273): the display texts start in one
// column, under their heading.
TEST(InfoColumns, EveryFormatsValuesFitTheirColumn)
{
    struct Case {
        bool built;
        const char* plugin;
        const char* grainSizeRow;  // value and display of GrainSize
    };
    // The same default in each format's own terms. VST 2 and VST3 keep a normalised 0.1, which
    // over the range 1 to 300 is 1 + 0.1 x 299 = 30.9; LV2 and CLAP keep 30.9 itself. The display
    // text differs as well, with or without the unit.
    const Case cases[] = {
        {true, VELTRANA_PLUGIN_PATH, " 0.1          30.89999"},
        {kHaveLv2, kLv2Bundle, " 30.9         30.9"},
        {kHaveVst3, kVst3Bundle, " 0.1          30.9 ms"},
        {kHaveClap, kClapModule, " 30.9         30.9 ms"},
    };
    for (const Case& c : cases) {
        if (!c.built)
            continue;
        const ProcessResult run = runHost({"info", c.plugin});
        ASSERT_EQ(run.status, 0) << run.err;
        std::size_t column = 0;
        const std::vector<std::string> rows = parameterRows(run.out, column);
        ASSERT_FALSE(rows.empty()) << run.out;
        for (const std::string& row : rows) {
            // Guards the indexing on the next line, and also fails a row whose display text is
            // empty.
            ASSERT_GT(row.size(), column) << row;
            // A value too wide for its column would push the display text to the right, leaving no
            // space just before the heading's position or no text at it.
            EXPECT_TRUE(row[column - 1] == ' ' && row[column] != ' ') << c.plugin << "\n" << run.out;
        }
        // Row 1 is GrainSize, because the rows follow the parameter indices.
        EXPECT_NE(rows[1].find(c.grainSizeRow), std::string::npos) << c.plugin << "\n" << rows[1];
    }
}

// Programs that give no output for a test tone say so, in the text and in --json: Veltrana's
// factory programs 1 to 7 ("Init", no voices at 100 % wet), and any program of a plug-in whose
// settings silence it (the probe at gain 0, which no program changes).
TEST(InfoPrograms, MarkThoseThatGiveNoOutput)
{
    struct Case {
        bool built;
        std::string plugin;
        std::vector<std::string> settings;
        // One flag per program, in program order; its length is also the number of programs the
        // plug-in must report.
        std::vector<bool> silent;
    };
    const std::vector<bool> veltrana = {false, true, true, true, true, true, true, true};
    const Case cases[] = {
        {true, VELTRANA_PLUGIN_PATH, {}, veltrana},
        // A VST 2 program keeps the values set while it is current: program 3 has voices now.
        {true, VELTRANA_PLUGIN_PATH, {"--program", "3", "--param", "NumVoices=1"},
         {false, true, true, false, true, true, true, true}},
        {kHaveVst3, kVst3Bundle, {}, veltrana},
        {kHaveLv2, kLv2Bundle, {}, {false, false, false, false, false}},  // the presets all sound
        {true, probe("probe_wide"), {}, {false, false}},
        {true, probe("probe_wide"), {"--param", "gain=0"}, {true, true}},
    };
    for (const Case& c : cases) {
        if (!c.built)
            continue;
        // Both runs get the same settings and differ only in --json, so the text and the JSON
        // describe the same state.
        std::vector<std::string> arguments = {"info", c.plugin};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        const ProcessResult text = runHost(arguments);
        arguments.push_back("--json");
        const ProcessResult json = runHost(arguments);
        ASSERT_EQ(text.status, 0) << text.err;
        ASSERT_EQ(json.status, 0) << json.err;
        const auto programs = nlohmann::json::parse(json.out)["programs"];
        // Has to hold before the loop, which uses i on both lists.
        ASSERT_EQ(programs.size(), c.silent.size()) << c.plugin;
        bool anySilent = false;
        for (std::size_t i = 0; i < c.silent.size(); ++i) {
            EXPECT_EQ(programs[i]["silent"], c.silent[i]) << c.plugin << " program " << i;
            // Rebuilds the start of the program's line in the text, its index, four spaces and its
            // name, with the name taken from the JSON so that the two outputs are checked against
            // each other.
            const std::string line = " " + std::to_string(i) + "    " + programs[i]["name"].get<std::string>();
            const std::size_t at = text.out.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << text.out;
            // Only the remainder of this one line, so a mark on a neighbouring program is not
            // mistaken for this one's.
            const std::string rest = text.out.substr(at, text.out.find('\n', at) - at);
            EXPECT_EQ(rest.find("(silent)") != std::string::npos, c.silent[i]) << rest;
            anySilent = anySilent || c.silent[i];
        }
        // The explanation of the mark appears exactly when some program carries it: the LV2
        // presets all sound, so their output must not have it.
        EXPECT_EQ(text.out.find("(silent): selected, it gives no output") != std::string::npos, anySilent);
    }
}

// The command answers to veltrana-host and to its earlier name vst2host, and names itself as
// it was called in every line that gives its name: scripts written for vst2host read what
// they always read.
TEST(HostName, MessagesNameTheCommandAsItWasCalled)
{
    struct Case {
        const char* argv0;
        const char* shown;
    };
    // Folders are dropped at either kind of slash, and so is ".exe", before the name is compared.
    // A name that is neither of the two known ones is shown as veltrana-host.
    const Case cases[] = {
        {"veltrana-host", "veltrana-host"},
        {"/usr/bin/vst2host", "vst2host"},
        {"C:\\Program Files\\Veltrana\\vst2host.exe", "vst2host"},
        {"/opt/tools/pitch-host", "veltrana-host"},  // a copy under a name of its own
    };
    for (const Case& c : cases) {
        const std::string shown = c.shown;
        // rfind with position 0 can match only at the very start, so this and the similar checks
        // below test what the output begins with.
        EXPECT_EQ(runHostAs(c.argv0, {"--version"}).out.rfind(shown + " (Veltrana) ", 0), 0u) << c.argv0;
        const ProcessResult overview = runHostAs(c.argv0, {"--help"});
        EXPECT_EQ(overview.out.rfind("usage: " + shown + " COMMAND ...\n", 0), 0u) << c.argv0;
        EXPECT_NE(overview.out.find("\n  " + shown + " render PLUGIN INPUT OUTPUT"), std::string::npos) << c.argv0;
        EXPECT_EQ(runHostAs(c.argv0, {"render", "--help"}).out.rfind("usage: " + shown + " render ", 0), 0u)
            << c.argv0;
        // No command was recognised, so the message carries the program's name alone; once the
        // command is known, as in the two runs below, its name follows the program's.
        const ProcessResult unknown = runHostAs(c.argv0, {"play"});
        EXPECT_EQ(unknown.status, 64);
        EXPECT_EQ(unknown.err.rfind(shown + ": unknown command 'play'", 0), 0u) << unknown.err;
        // The missing arguments are reported before x.so is looked for, so it does not have to
        // exist.
        const ProcessResult usage = runHostAs(c.argv0, {"render", "x.so"});
        EXPECT_EQ(usage.err.rfind(shown + " render: missing arguments; usage: " + shown + " render ", 0), 0u)
            << usage.err;
        const ProcessResult missing = runHostAs(c.argv0, {"info", "/nonexistent/x.so"});
        EXPECT_EQ(missing.status, 3);
        EXPECT_EQ(missing.err.rfind(shown + " info: ", 0), 0u) << missing.err;
    }
}

}  // namespace
