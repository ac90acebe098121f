// The host's parts on their own: option parsing, --param texts, the channel map, the host
// callback's answers and the JSON text.
#include "host/audio/channel_map.h"
#include "host/commands/arguments.h"
#include "host/commands/command.h"
#include "host/commands/plugin_options.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/formats/vst2/vst2_plugin.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "host/support/program_name.h"
#include "host/support/text_columns.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <thread>

namespace {

// Turns the outcome of a call into a status that can be compared: a thrown HostError gives the
// status it carries, a normal return gives kExitSuccess. Any exception not derived from HostError
// passes through to gtest and fails the test, so an unexpected type can't pass for a refusal.
ExitStatus statusOf(auto&& action)
{
    try {
        action();
    } catch (const HostError& error) {
        return error.status();
    }
    return kExitSuccess;
}

// The counterpart of statusOf for the text of the error. A call that throws nothing yields an
// empty string, which matches none of the messages or prefixes expected below, so a missing
// refusal shows up as a failure.
std::string messageOf(auto&& action)
{
    try {
        action();
    } catch (const HostError& error) {
        return error.what();
    }
    return {};
}

TEST(ParseArguments, KeepsOptionsInOrderInBothSpellings)
{
    const std::vector<std::string_view> argv = {"plug.so", "--param", "1=0.5", "--program=3", "in.wav", "--json",
                                                "--", "--odd-name.wav"};
    // The flag in a rule says whether the option takes a value: "--param" takes the next argument
    // and "--program=3" its own tail, while "--json" stands alone. The last two numbers bound the
    // count of positional arguments. A bare "--" ends the options, which is why "--odd-name.wav"
    // lands among the positionals and the "--" itself does not.
    const ParsedArguments parsed =
        parseArguments(argv, {{"--param", true}, {"--program", true}, {"--json", false}}, 1, 3);
    EXPECT_EQ(parsed.positional, (std::vector<std::string>{"plug.so", "in.wav", "--odd-name.wav"}));
    ASSERT_EQ(parsed.options.size(), 3u);
    EXPECT_EQ(parsed.options[0].name, "--param");
    EXPECT_EQ(parsed.options[0].value, "1=0.5");
    EXPECT_EQ(parsed.options[1].name, "--program");
    EXPECT_EQ(parsed.options[1].value, "3");
    EXPECT_TRUE(parsed.has("--json"));
}

TEST(ParseArguments, RefusesMalformedCommandLinesAsUsageErrors)
{
    const std::initializer_list<OptionRule> rules = {{"--block", true}, {"--quiet", false}};
    // In order: an unknown option, an option left without its value, a value given to an option
    // that takes none, fewer positionals than the minimum of one, and more than the maximum of
    // two.
    const std::vector<std::vector<std::string_view>> bad = {
        {"a", "--bogus"}, {"a", "--block"}, {"a", "--quiet=1"}, {}, {"a", "b", "c"},
    };
    for (const auto& argv : bad)
        EXPECT_THROW(parseArguments(argv, rules, 1, 2), CommandLineError) << argv.size();
}

TEST(ParseNumbers, AcceptOnlyWholeInRangeValues)
{
    EXPECT_EQ(parseInteger("--block", "4096", 1, 1 << 20), 4096);
    EXPECT_DOUBLE_EQ(parseReal("--tail", "1.5", 0, 10), 1.5);
    // The upper bound here is 1 << 20, which is 1048576, so "2097152" is a well-formed number
    // refused for its range. "12x" and "1.5" begin with a valid integer and must still fail, as
    // the whole text has to be consumed.
    for (const char* text : {"0", "-1", "12x", "", "2097152", "1.5"})
        EXPECT_EQ(statusOf([&] { parseInteger("--block", text, 1, 1 << 20); }), kExitUsage) << text;
    // "nan" needs its own care in a range check: it compares false with both bounds, so testing
    // for below the minimum or above the maximum would let it through.
    for (const char* text : {"-0.1", "nan", "inf", "1e3", "x", ""})
        EXPECT_EQ(statusOf([&] { parseReal("--tail", text, 0, 10); }), kExitUsage) << text;
}

TEST(ParameterSetting, ReadsIndexOrNameAndANormalisedValue)
{
    // An index of -1 marks a setting given by name, and an empty name marks one given by index.
    // The text is split at its last "=", so "a=b=0.5" names the parameter "a=b" and sets 0.5.
    const struct {
        const char* text;
        long long index;
        const char* name;
        float value;
    } good[] = {
        {"3=0.75", 3, "", 0.75f},  {"GrainSize=0.1", -1, "GrainSize", 0.1f}, {"dry wet=1", -1, "dry wet", 1.0f},
        {"0=0", 0, "", 0.0f},      {"a=b=0.5", -1, "a=b", 0.5f},
    };
    for (const auto& c : good) {
        const PluginSetting setting = parseParameterSetting(c.text);
        EXPECT_EQ(setting.parameterIndex, c.index) << c.text;
        EXPECT_EQ(setting.parameterName, c.name) << c.text;
        // Compared exactly, not within a tolerance: "0.1" has to become the very float that 0.1f
        // is.
        EXPECT_EQ(setting.value, c.value) << c.text;
    }
    // These cover a missing "=", nothing before it, nothing after it, values on either side of the
    // 0 to 1 range, and text that is no usable number.
    for (const char* text : {"3", "=0.5", "3=", "3=1.5", "3=-0.1", "x=abc", "3=nan"})
        EXPECT_EQ(statusOf([&] { parseParameterSetting(text); }), kExitUsage) << text;
    EXPECT_EQ(messageOf([] { parseParameterSetting("3=1.5"); }), "--param 3=1.5: expected a number from 0 to 1");
    EXPECT_EQ(messageOf([] { parseInteger("--block", "0", 1, 8); }), "--block 0: expected a whole number from 1 to 8");
}

struct ChannelCase {
    int file, inputs, outputs;
    // One entry per plug-in input, listing the file channels that feed it. Two channels in one
    // entry are mixed, and an empty entry means silence, so {{0, 1}} is a single input fed by both
    // channels of a stereo file.
    std::vector<std::vector<int>> sources;
};

TEST(ChannelMap, FeedsInputsAsDocumented)
{
    const ChannelCase cases[] = {
        {1, 2, 2, {{0}, {0}}},          // mono file to both inputs
        {2, 2, 2, {{0}, {1}}},          // straight through
        {2, 1, 1, {{0, 1}}},            // mono mix for a one-input plug-in
        {2, 4, 2, {{0}, {1}, {}, {}}},  // extra inputs silent
        {1, 1, 3, {{0}}},
        {2, 0, 2, {}},                  // a generator
    };
    for (const ChannelCase& c : cases) {
        const ChannelMap map = mapChannels(c.file, c.inputs, c.outputs, "f.wav", "p.so");
        EXPECT_EQ(map.inputSources, c.sources) << c.file << " " << c.inputs;
        // The output count follows the plug-in and not the file: a mono file through a plug-in
        // with one input and three outputs gives three channels.
        EXPECT_EQ(map.outputChannels, c.outputs);
    }
}

TEST(ChannelMap, RefusesWhatItCannotRender)
{
    // The status and the start of the message must blame the same side: the file for a channel
    // count of 3 or 0, the plug-in for no outputs, a negative input count or an absurd number of
    // outputs. Zero inputs is not among them, since a generator is accepted above.
    const struct {
        int file, inputs, outputs;
        ExitStatus status;
        const char* named;  // what the message starts with
    } cases[] = {
        {3, 2, 2, kExitFileProblem, "f.wav: "},    {0, 2, 2, kExitFileProblem, "f.wav: "},
        {2, 2, 0, kExitPluginProblem, "p.so: "},   {2, -1, 2, kExitPluginProblem, "p.so: "},
        {2, 2, 100000, kExitPluginProblem, "p.so: "},
    };
    for (const auto& c : cases) {
        auto map = [&] { mapChannels(c.file, c.inputs, c.outputs, "f.wav", "p.so"); };
        EXPECT_EQ(statusOf(map), c.status) << c.file << " " << c.inputs << " " << c.outputs;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test
        // that ignores the wording after the prefix.
        EXPECT_EQ(messageOf(map).rfind(c.named, 0), 0u) << messageOf(map);
    }
}

TEST(HostCallback, AnswersTheRequestsAHostMust)
{
    Vst2HostContext host;
    host.setSampleRate(48000.0);
    host.setBlockSize(256);
    AEffect effect{};
    effect.uniqueID = 1234;
    // Linking the effect to this host is what lets the static callback find the rate, block size
    // and ID set here from nothing but the effect pointer.
    host.attach(&effect);
    char text[kVstMaxVendorStrLen + 8];
    const struct {
        VstInt32 opcode;
        void* ptr;
        // 2400 is how VST 2.4 states its version. The zero for audioMasterGetTime is a null
        // pointer, meaning no time information is offered. A null canDo text and an opcode nobody
        // defines must both come back as 0 rather than crash.
        VstIntPtr expected;
    } cases[] = {
        {audioMasterVersion, nullptr, 2400},    {audioMasterCurrentId, nullptr, 1234},
        {audioMasterGetSampleRate, nullptr, 48000}, {audioMasterGetBlockSize, nullptr, 256},
        {audioMasterGetTime, nullptr, 0},       {audioMasterIdle, nullptr, 0},
        {audioMasterCanDo, const_cast<char*>("sendVstEvents"), 0},
        {audioMasterCanDo, const_cast<char*>("startStopProcess"), 1},
        {audioMasterCanDo, const_cast<char*>("sizeWindow"), 0},
        {audioMasterCanDo, nullptr, 0},         {9999, nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vst2HostContext::callback(&effect, c.opcode, 0, 0, c.ptr, 0.0f), c.expected) << c.opcode;
    EXPECT_EQ(Vst2HostContext::callback(&effect, audioMasterGetVendorString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Kelvaro");
    // The same buffer is reused, and it was never initialised, so both string comparisons also
    // depend on the callback writing the terminating null. The return value 1 tells the plug-in
    // that text was written.
    EXPECT_EQ(Vst2HostContext::callback(&effect, audioMasterGetProductString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "veltrana-host");
}

TEST(HostCallback, PlacesCallsFromInsideTheEntryAndFromUnknownEffects)
{
    Vst2HostContext host;
    host.setSampleRate(96000.0);
    {
        // While a plug-in's entry function runs there is no AEffect to pass yet, so calls may
        // arrive with a null effect. The scope object names the host that answers them, here with
        // its 96000, and the ID is 0 because no effect is attached. The inner braces end the scope
        // before the next checks.
        const Vst2HostContext::EntryScope scope(host);
        EXPECT_EQ(Vst2HostContext::callback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 96000);
        EXPECT_EQ(Vst2HostContext::callback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0);
    }
    // Outside any entry and without a link the host still answers as a host.
    EXPECT_EQ(Vst2HostContext::callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    // An effect that was never attached gets the default rate of 44100, not the 96000 of the host
    // above, which shows that the link made by the scope ended with it.
    AEffect stranger{};
    EXPECT_EQ(Vst2HostContext::callback(&stranger, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 44100);
}

TEST(HostCallback, RecordsGestureStartsAndEndsInOrderWithTheAutomation)
{
    Vst2HostContext host;
    AEffect effect{};
    host.attach(&effect);
    EXPECT_EQ(Vst2HostContext::callback(&effect, audioMasterBeginEdit, 3, 0, nullptr, 0.0f), 1);
    Vst2HostContext::callback(&effect, audioMasterAutomate, 3, 0, nullptr, 0.6f);
    Vst2HostContext::callback(&effect, audioMasterAutomate, 3, 0, nullptr, 0.65f);
    EXPECT_EQ(Vst2HostContext::callback(&effect, audioMasterEndEdit, 3, 0, nullptr, 0.0f), 1);
    Vst2HostContext::callback(&effect, audioMasterBeginEdit, 2, 0, nullptr, 0.0f);
    // automationBefore is the number of automation events recorded ahead of the gesture, which
    // places the two separate lists in one order. Parameter 3 begins at 0, two automation calls
    // follow, and its end therefore carries 2. The begin for parameter 2 has no end and is still
    // listed.
    const auto gestures = host.gestureEvents();
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures[0].kind, GestureEvent::Kind::begin);
    EXPECT_EQ(gestures[0].index, 3);
    EXPECT_EQ(gestures[0].automationBefore, 0u);
    EXPECT_EQ(gestures[1].kind, GestureEvent::Kind::end);
    EXPECT_EQ(gestures[1].automationBefore, 2u);
    EXPECT_EQ(gestures[2].index, 2);
    EXPECT_EQ(host.automationEvents().size(), 2u) << "gestures are no automation";
}

TEST(HostCallback, RecordsAutomationFromManyThreadsWithoutLosingAny)
{
    Vst2HostContext host;
    AEffect effect{};
    host.attach(&effect);
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    // The thread number goes in as the parameter index, so the events can later be sorted by
    // sender. It is captured by value because the loop variable changes while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&effect, t] {
            for (int i = 0; i < kEach; ++i)
                Vst2HostContext::callback(&effect, audioMasterAutomate, t, 0, nullptr, static_cast<float>(i));
        });
    std::size_t taken = 0;
    // Draining starts while the threads are still sending, so taking and recording overlap. The
    // loop stops once 4000 of the 8000 events are taken; the rest are collected after the join,
    // when nothing more can arrive. An event lost or handed out twice would make the total differ
    // from 8000.
    while (taken < static_cast<std::size_t>(kThreads * kEach) / 2)
        taken += host.takeNewAutomationEvents().size();
    for (auto& thread : threads)
        thread.join();
    taken += host.takeNewAutomationEvents().size();
    EXPECT_EQ(taken, static_cast<std::size_t>(kThreads * kEach));
    // Taking new events does not remove them from the full record, so all 8000 are still here.
    const auto events = host.automationEvents();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Sequence numbers start at 1 and run without gaps across all threads, although how the
        // threads interleave is left open.
        EXPECT_EQ(events[i].sequence, i + 1);
        // Each thread's events arrive in the order it sent them.
        EXPECT_EQ(events[i].value, static_cast<float>(next[static_cast<std::size_t>(events[i].index)]++));
    }
}

TEST(FourCharCodes, ReadTopByteFirstAndInMemoryOrder)
{
    EXPECT_EQ(fourCharText(fourCharCode('V', 's', 't', 'P')), "VstP");
    // Here 'V' is in the lowest byte and 'a' in the highest. Reading from the top byte gives
    // "aRtV", while memory order on a little-endian machine gives "VtRa".
    const VstInt32 reversed = 'V' | ('t' << 8) | ('R' << 16) | ('a' << 24);
    EXPECT_EQ(fourCharText(reversed), "aRtV");
    EXPECT_EQ(fourCharMemoryText(reversed), "VtRa");
    // The top byte 0x01 is not printable and becomes "?", so the text keeps its four places.
    EXPECT_EQ(fourCharText(0x01414243), "?ABC");
}

TEST(FlagNames, NameEveryBitIncludingUnknownOnes)
{
    // 25 is 1 + 8 + 16, so bits 0, 3 and 4 are set, and the names come out from the lowest bit up.
    EXPECT_EQ(flagNames(25), (std::vector<std::string>{"hasEditor", "canMono", "canReplacing"}));
    EXPECT_EQ(flagNames(1 << 20), (std::vector<std::string>{"bit20"}));
    EXPECT_TRUE(flagNames(0).empty());
}

TEST(JsonWriter, ProducesTextAStrictParserReadsBack)
{
    // The explicit length of 5 keeps the null byte and the "x" behind it, which a plain literal
    // would lose.
    const std::string texts[] = {"plain", "quote \" backslash \\ tab \t nl \n", std::string("nul\0x", 5),
                                 "caf\xc3\xa9", "latin1 \xe9 byte", "\x7f\x01", "\xf0\x9f\x8e\xb5 note"};
    for (const std::string& text : texts) {
        const auto parsed = nlohmann::json::parse(jsonString(text));
        ASSERT_TRUE(parsed.is_string());
        // Only the Latin-1 text contains the byte E9, so this picks out the one input that is not
        // valid UTF-8 and can't come back unchanged.
        if (text.find('\xe9') == std::string::npos)
            EXPECT_EQ(parsed.get<std::string>(), text);
        else
            EXPECT_EQ(parsed.get<std::string>(), "latin1 \xc3\xa9 byte");  // read as Latin-1
    }
    for (float value : {0.0f, 0.1f, 0.2f, 1.0f / 3.0f, 1e-8f, 123456.78f, -0.5f}) {
        const auto parsed = nlohmann::json::parse(jsonFloat(value));
        EXPECT_EQ(parsed.get<float>(), value) << jsonFloat(value);
    }
    // The shortest text that restores the float is wanted; widened to double first, it would print
    // as 0.200000003 and further digits.
    EXPECT_EQ(jsonFloat(0.2f), "0.2");
}

TEST(TextColumns, MeasureTextAsATerminalShowsIt)
{
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"Gain", 4},
        {"\xC2\xB0", 1},                 // a degree sign: two bytes, one cell
        {"\xC2\xB5s", 2},                // microseconds
        {"e\xCC\x81", 1},                // e and a combining acute accent
        {"\xE9\x9F\xB3\xE9\x87\x8F", 4},  // two wide characters
        {"\xF0\x9F\x8E\xB9", 2},         // a wide character of four bytes
        {"a\xFFz", 3},                   // a byte that is not UTF-8 counts as one
        {"\xE9\x9F", 2},                 // a sequence cut short: each byte one
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
    // Padding counts cells, not bytes: the degree sign fills one cell of three, so two spaces
    // follow its two bytes. Text already wider than the column is returned whole, not cut.
    EXPECT_EQ(padToWidth("\xC2\xB0", 3), "\xC2\xB0  ");
    EXPECT_EQ(padToWidth("Feedback amount", 4), "Feedback amount");
}

TEST(TextColumns, GiveNumbersToAFloatsPrecision)
{
    struct Case {
        double value;
        const char* text;
    };
    // A value is shown with the fewest digits that identify its nearest float. 30.90000044554472
    // lies closer to the float 30.8999996 than to the next one, 30.9000015, and so prints as
    // "30.9". Values whose magnitude a float can't hold keep their double form.
    const Case cases[] = {
        {30.899999618530273, "30.9"},           // an LV2 port's float, read as a double
        {30.90000044554472, "30.9"},            // a CLAP plain value worked out in double
        {0.10000000149011612, "0.1"},           // a VST 3 normalised value from a float
        {0.2, "0.2"},
        {-24.0, "-24"},
        {0.0, "0"},
        {1.0 / 3.0, "0.33333334"},              // a float needs eight digits here
        {1e-5, "1e-05"},
        {1e300, "1e+300"},                      // past a float's range: not "inf"
        {1e-300, "1e-300"},                     // below it: not "0"
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnNumber(c.value), c.text) << c.text;
}

TEST(ProgramName, IsTheAliasOnlyWhenCalledByIt)
{
    struct Case {
        const char* argv0;
        std::string_view name;
    };
    // The last path component decides, with either slash as separator and ".exe" dropped in any of
    // the cases shown. What remains must equal the alias in full; anything else, even an empty
    // argv[0], gives the main name.
    const Case cases[] = {
        {"vst2host", kHostAlias},
        {"build/host/vst2host", kHostAlias},
        {"Z:\\work\\build-mingw\\host\\vst2host.exe", kHostAlias},
        {"C:/Veltrana/x86/vst2host.EXE", kHostAlias},
        {"veltrana-host", kHostName},
        {"/usr/bin/veltrana-host", kHostName},
        {"veltrana-host.exe", kHostName},
        {"/usr/bin/vst2host-old", kHostName},   // not the alias, though it starts like it
        {"/home/me/vst2host/run", kHostName},   // the alias as a folder name only
        {"", kHostName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programNameFor(c.argv0), c.name) << c.argv0;
}

TEST(CommandTable, ListsEachCommandOnceWithUsageAndSummary)
{
    std::vector<std::string_view> names;
    for (const Command* command : allCommands()) {
        // Comparing pointers also catches duplicates: if two entries shared a name, the lookup
        // could return only one of them and the other would fail here.
        EXPECT_EQ(findCommand(command->name), command);
        EXPECT_EQ(command->usage.substr(0, command->name.size()), command->name);
        EXPECT_FALSE(command->summary.empty());
        names.push_back(command->name);
    }
    // These three must be present, but further commands may join the table without breaking the
    // test.
    for (std::string_view wanted : {"info", "render", "demo"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    EXPECT_EQ(findCommand("nope"), nullptr);
}

}  // namespace
