// vst2host info and render on the built Veltrana plug-in, compared with the plug-in driven
// directly through its entry and AEffect record.
#include "host_test_support.h"
#include "our_formats.h"

#include "vst2/aeffect.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cstring>

namespace {

// Answers the version query with 2400, which says VST 2.4, and every other opcode with 0. The
// plug-in may call this from inside its entry function, before the caller holds an AEffect, so the
// effect pointer is left unused.
VstIntPtr VST_CALL minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The effect's output for the whole input plus `tailFrames` of silence, in one process call,
// with the parameters set by index after open.
std::vector<std::vector<float>> renderDirectly(const std::vector<std::vector<float>>& inputs, std::size_t tailFrames,
                                               const std::vector<std::pair<VstInt32, float>>& parameters)
{
    // Kept mapped, as vst2host keeps it: the plug-in's static runtime lives inside it.
    void* library = dlopen(VELTRANA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    EXPECT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<VstPluginEntry>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry(minimalHost);
    // The order is the one VST 2 expects of a host: open, sample rate, parameters, then mains on
    // (value 1), process, mains off (value 0), close. Parameters have to follow the open, as
    // renders with other settings or at another moment would no longer match vst2host sample for
    // sample.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    for (const auto& [index, value] : parameters)
        effect->setParameter(effect, index, value);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    const std::size_t frames = inputs[0].size() + tailFrames;
    // The input buffers start as zeros at full length, so the tail after the copied samples is
    // already silence: 9000 input frames with a tail of 4410 make 13410, the last 4410 untouched
    // by the copy.
    std::vector<std::vector<float>> in(2, std::vector<float>(frames, 0.0f)), out(2, std::vector<float>(frames));
    for (std::size_t c = 0; c < 2; ++c)
        std::copy(inputs[c].begin(), inputs[c].end(), in[c].begin());
    float* inPointers[] = {in[0].data(), in[1].data()};
    float* outPointers[] = {out[0].data(), out[1].data()};
    // One call covers input and tail together, so a comparison with vst2host's file also shows
    // that the way the host splits the audio leaves no trace in it.
    effect->processReplacing(effect, inPointers, outPointers, static_cast<VstInt32>(frames));
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
    return out;
}

// Settings that make every part of the effect audible: eight voices, a shift, feedback.
const std::vector<std::pair<VstInt32, float>> kSettings = {{0, 1.0f}, {1, 0.07f}, {3, 0.75f}, {4, 0.6f},
                                                           {5, 0.7f}, {6, 0.8f},  {7, 0.3f}};
// The same seven values as kSettings, by name. The spellings differ in case from the names the
// plug-in reports (COARSE for Coarse, grainsize for GrainSize), so a render with them also checks
// that the lookup ignores case. The three lists must be changed together. Parameter 2, Window, is
// in none of them and keeps its start value.
const std::vector<std::string> kSettingsByName = {"--param", "NumVoices=1", "--param", "grainsize=0.07",
                                                  "--param", "COARSE=0.75", "--param", "Fine=0.6",
                                                  "--param", "feedback=0.7", "--param", "DryWet=0.8",
                                                  "--param", "spread=0.3"};
const std::vector<std::string> kSettingsByIndex = {"--param", "0=1",   "--param", "1=0.07", "--param", "3=0.75",
                                                   "--param", "4=0.6", "--param", "5=0.7",  "--param", "6=0.8",
                                                   "--param", "7=0.3"};

// Takes the first list by value and extends that copy, so shared lists such as kSettingsByIndex
// stay unchanged between renders.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test a scratch folder named after the running test, so files with common names such
// as in.wav don't meet those of another test in this fixture.
class RenderEndToEnd : public testing::Test {
protected:
    ScratchFolder scratch{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string path(const std::string& name) const { return (scratch / name).string(); }

    // Renders to out.wav and returns the audio already read back. Each call writes that same name
    // again, so a test that compares several renders keeps the returned TestAudio, not the file.
    // Besides status 0 it expects an empty standard error, so a warning fails the test too.
    TestAudio renderThroughHost(const std::string& input, const std::vector<std::string>& options)
    {
        const ProcessResult run =
            runHost(concat({"render", VELTRANA_PLUGIN_PATH, input, path("out.wav"), "--quiet"}, options));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return readWithSndfile(path("out.wav"));
    }
};

TEST_F(RenderEndToEnd, InfoJsonShowsTheStartValuesAndTexts)
{
    const ProcessResult run = runHost({"info", VELTRANA_PLUGIN_PATH, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["effect"], "Veltrana");
    EXPECT_EQ(info["vendor"], "Kelvaro");
    EXPECT_EQ(info["product"], "Veltrana");
    EXPECT_EQ(info["uniqueIDBytes"], "VtRa");
    // The first character sits in the lowest byte, which gives 0x61527456. A little-endian machine
    // stores that as the bytes V, t, R, a, the order uniqueIDBytes shows.
    EXPECT_EQ(info["uniqueIDValue"], 'V' | ('t' << 8) | ('R' << 16) | ('a' << 24));
    EXPECT_EQ(info["numInputs"], 2);
    EXPECT_EQ(info["numOutputs"], 2);
    EXPECT_EQ(info["numParams"], 8);
    EXPECT_EQ(info["numPrograms"], 8);
    EXPECT_EQ(info["initialDelay"], 0);
    EXPECT_EQ(info["vstVersion"], 2300);
    EXPECT_EQ(info["currentProgram"], 0);
    // 24 is 8 + 16, the canMono and canReplacing flags. Masking bit 0 lets the same check hold for
    // builds with and without an editor.
    EXPECT_EQ(info["flags"].get<int>() & ~1, 24);  // bit 0 comes with the editor

    const struct {
        const char* name;
        const char* label;
        float value;
        const char* display;
    } expected[] = {
        {"NumVoices", "", 0.2f, "2.000000"},      {"GrainSize", "ms", 0.1f, "30.89999"},
        {"Window", "index", 0.0f, "1.000000"},    {"Coarse", "semitone", 0.5f, "0.000000"},
        {"Fine", "cents", 0.5f, "0.000000"},      {"Feedback", "%", 0.5f, "0.000000"},
        {"DryWet", "% wet", 1.0f, "100.0000"},    {"Spread", "", 1.0f, "1.000000"},
    };
    ASSERT_EQ(info["parameters"].size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const auto& p = info["parameters"][static_cast<std::size_t>(i)];
        EXPECT_EQ(p["index"], i);
        EXPECT_EQ(p["name"], expected[i].name);
        EXPECT_EQ(p["label"], expected[i].label);
        // The JSON number is parsed as a double, and the double 0.1 is not equal to 0.1f.
        // Converting to float first makes the exact comparison possible.
        EXPECT_EQ(p["value"].get<float>(), expected[i].value) << expected[i].name;
        // The texts are eight characters long, cut and not rounded. GrainSize's texts in these
        // tests fit 1 + 299 * value: 0.1 gives 30.9, whose nearest float lies just below it and so
        // shows as 30.89999.
        EXPECT_EQ(p["display"], expected[i].display);
    }
    ASSERT_EQ(info["programs"].size(), 8u);
    for (const auto& program : info["programs"])
        EXPECT_EQ(program["name"], "Init");
    EXPECT_TRUE(info["automation"].empty());
}

TEST_F(RenderEndToEnd, InfoAppliesProgramAndParametersInCommandLineOrder)
{
    // Selecting program 3 replays its stored values; a later --param changes one of them...
    auto info = nlohmann::json::parse(
        runHost({"info", VELTRANA_PLUGIN_PATH, "--program", "3", "--param", "1=0.5", "--json"}).out);
    EXPECT_EQ(info["currentProgram"], 3);
    // 1 + 299 * 0.5 is 150.5, so the later option won over the program's own grain size, while the
    // current program stays 3.
    EXPECT_EQ(info["parameters"][1]["display"], "150.5000");
    EXPECT_EQ(info["parameters"][0]["display"], "0.000000");  // program default: no voices
    // ...while a --param before the program change is replaced by the program's value.
    info = nlohmann::json::parse(
        runHost({"info", VELTRANA_PLUGIN_PATH, "--param", "GrainSize=0.5", "--program", "3", "--json"}).out);
    EXPECT_EQ(info["parameters"][1]["value"].get<float>(), 0.05f);
    EXPECT_EQ(info["parameters"][1]["display"], "15.94999");  // the float nearest 15.95 is below it
}

TEST_F(RenderEndToEnd, InfoTextListsIdentityParametersAndPrograms)
{
    const ProcessResult run = runHost({"info", VELTRANA_PLUGIN_PATH, "--param", "dryWET=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The phrases include the column spacing and the star that marks the current program, so a
    // change of the text layout has to be made here as well.
    for (const char* text : {"effect         Veltrana", "vendor         Kelvaro", "(bytes in memory: 'VtRa')",
                             "canMono canReplacing", "GrainSize", "30.89999", "* 0    Init", "0.000000"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

TEST_F(RenderEndToEnd, RenderByNameAndByIndexEqualsTheEffectDrivenDirectly)
{
    const TestAudio input = makeTestAudio(2, 44100, 9000);
    // Float samples on both sides of the host keep the values exact: it reads what renderDirectly
    // is given, and its output isn't rounded to integers before the comparison.
    writeWithSndfile(path("in.wav"), input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // 4410 frames are the 0.1 s of --tail at 44100 Hz. The vectors compared below must agree in
    // length too, so a tail of another length fails the test.
    const auto expected = renderDirectly({input.channel(0), input.channel(1)}, 4410, kSettings);

    for (const auto& options : {kSettingsByName, kSettingsByIndex}) {
        const TestAudio out = renderThroughHost(path("in.wav"), concat(options, {"--tail", "0.1"}));
        EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(out.sampleRate, 44100);
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(out.channel(0), expected[0]);
        EXPECT_EQ(out.channel(1), expected[1]);
    }
}

TEST_F(RenderEndToEnd, MonoInputFeedsBothInputsAndGivesStereo)
{
    const TestAudio input = makeTestAudio(1, 44100, 6000, 7);
    writeWithSndfile(path("mono.wav"), input, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const TestAudio pcm = readWithSndfile(path("mono.wav"));  // the 16-bit samples the host reads
    // The one channel goes to both inputs, as the host is expected to do. It comes from the file
    // read back because 16-bit rounding has changed the samples, and the tail is 0 because no
    // --tail is given.
    const auto expected = renderDirectly({pcm.channel(0), pcm.channel(0)}, 0, kSettings);
    const TestAudio out = renderThroughHost(path("mono.wav"), kSettingsByIndex);
    ASSERT_EQ(out.channels, 2);
    EXPECT_EQ(out.channel(0), expected[0]);
    EXPECT_EQ(out.channel(1), expected[1]);
    EXPECT_NE(out.channel(0), out.channel(1));  // the pairs go opposite ways
}

TEST_F(RenderEndToEnd, BlockSizesAndAccumulatingGiveIdenticalOutput)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 10000, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const std::vector<std::string> options = concat(kSettingsByIndex, {"--tail", "0.05"});
    const TestAudio reference = renderThroughHost(path("in.wav"), options);
    // 0.05 s at 44100 Hz is 2205 frames, so 12205 in all.
    EXPECT_EQ(reference.frameCount(), 10000u + 2205u);
    // Neither 7 nor 4096 divides 12205: 1743 blocks of 7 leave 4 frames, and two blocks of 4096
    // leave 4013. Both therefore exercise an incomplete last block, and 1 is the smallest block
    // there is.
    for (const char* block : {"1", "7", "4096"}) {
        const TestAudio out = renderThroughHost(path("in.wav"), concat(options, {"--block", block}));
        EXPECT_EQ(out.frames, reference.frames) << "block " << block;
    }
    EXPECT_EQ(renderThroughHost(path("in.wav"), concat(options, {"--accumulate"})).frames, reference.frames);
}

TEST_F(RenderEndToEnd, KeepsTheInputsFormatFamilyAndTellsTheRate)
{
    const TestAudio input = makeTestAudio(2, 32000, 3000);
    // The output's extension picks the family, as the last case shows by turning WAV into AIFF.
    // WAV and AIFF outputs hold float samples; FLAC stores integers only, so it gets 24 bits.
    const struct {
        const char* in;
        int inFormat;
        const char* out;
        int outFormat;
    } cases[] = {
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    };
    for (const auto& c : cases) {
        writeWithSndfile(path(c.in), input, c.inFormat);
        const ProcessResult run =
            runHost({"render", VELTRANA_PLUGIN_PATH, path(c.in), path(c.out), "--rate", "48000", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const TestAudio out = readWithSndfile(path(c.out));
        EXPECT_EQ(out.format, c.outFormat) << c.out;
        EXPECT_EQ(out.sampleRate, 48000) << c.out;
        // --rate sets the rate without resampling: the 3000 frames made for 32000 Hz stay 3000 and
        // now last 62.5 ms.
        EXPECT_EQ(out.frameCount(), 3000u) << c.out;
    }
}

// MP3 and Ogg Vorbis, the two lossy families Debian's libsndfile writes at 44.1 kHz, read
// back by libsndfile as that family with the input's channels, rate and length near enough.
TEST_F(RenderEndToEnd, WritesTheLossyFamilyTheExtensionNames)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 22050), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const struct {
        const char* out;
        int format;
    } cases[] = {{"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    for (const auto& c : cases) {
        const ProcessResult run = runHost({"render", VELTRANA_PLUGIN_PATH, path("in.wav"), path(c.out), "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const TestAudio out = readWithSndfile(path(c.out));
        EXPECT_EQ(out.format, c.format) << c.out;
        EXPECT_EQ(out.channels, 2) << c.out;
        EXPECT_EQ(out.sampleRate, 44100) << c.out;
        // Lossy encoders may pad or trim the ends, so 0.1 s either way is accepted, 17640 to 26460
        // frames.
        EXPECT_NEAR(static_cast<double>(out.frameCount()), 22050.0, 4410.0) << c.out;
    }
}

TEST_F(RenderEndToEnd, RefusesAnExtensionItCannotWriteAndLeavesNoFile)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 1000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProcessResult run = runHost({"render", VELTRANA_PLUGIN_PATH, path("in.wav"), path("out.xyz"), "--quiet"});
    EXPECT_EQ(run.status, 64);
    // rfind with position 0 yields 0 only if the text begins with the phrase. What follows FLAC is
    // left open, since the further formats depend on the libsndfile in use.
    EXPECT_EQ(run.err.rfind("vst2host render: " + path("out.xyz") + ": cannot write .xyz files; this vst2host writes "
                                ".wav (WAV), .aiff (AIFF), .flac (FLAC)",
                            0),
              0u)
        << run.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(path("")))
        left.push_back(entry.path().filename().string());
    // Only the input may remain, which rules out a leftover temporary file as well as out.xyz.
    EXPECT_EQ(left, std::vector<std::string>{"in.wav"});
}

TEST_F(RenderEndToEnd, SaysHowMuchWasRenderedAndHowFast)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 44100, 22050), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProcessResult run = runHost({"render", VELTRANA_PLUGIN_PATH, path("in.wav"), path("out.wav"), "--tail", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // 22050 frames are 0.5 s, and the tail adds 1 s. The time taken varies from run to run, so
    // only the words around it are checked.
    EXPECT_EQ(run.out.rfind("rendered 1.50 s of audio in ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("x real time)\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");  // no progress bar when standard error is no terminal
}

TEST_F(RenderEndToEnd, DemoWritesTheInputAndEachSettingAsWav)
{
    const ProcessResult run = runHost({"demo", "--out", path("demo")});
    ASSERT_EQ(run.status, 0) << run.err;
    const TestAudio input = readWithSndfile(path("demo/input.wav"));
    EXPECT_EQ(input.channels, 2);
    for (const char* name : {"detune", "octave-up", "cluster", "fifth-down"}) {
        const TestAudio out = readWithSndfile(path(std::string("demo/") + name + ".wav"));
        EXPECT_EQ(out.channels, 2) << name;
        EXPECT_GT(out.frameCount(), input.frameCount()) << name;  // the tail rings out
        float peak = 0.0f;
        for (float sample : out.frames)
            peak = std::max(peak, std::abs(sample));
        // The peak over both channels shows that the render is neither near silence nor at full
        // scale.
        EXPECT_GT(peak, 0.1f) << name;
        EXPECT_LT(peak, 1.0f) << name;
        EXPECT_NE(run.out.find(std::string(name) + ".wav"), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("x real time"), std::string::npos) << run.out;
}

// The demo through each of our other formats writes the VST 2 library's files, byte for byte.
TEST_F(RenderEndToEnd, DemoOfEveryFormatWritesTheSameBytes)
{
    const auto formats = veltranaOtherFormats();
    if (formats.empty())
        GTEST_SKIP() << "this build makes no other format";
    const ProcessResult reference = runHost({"demo", VELTRANA_PLUGIN_PATH, "--out", path("vst2"), "--quiet"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const auto& [format, plugin] : formats) {
        const std::string folder = path(format);
        // Runs without --quiet, unlike the reference, because the check below looks for the
        // format's name in the output.
        const ProcessResult run = runHost({"demo", plugin, "--out", folder});
        ASSERT_EQ(run.status, 0) << format << ": " << run.err;
        EXPECT_NE(run.out.find("(" + format + " "), std::string::npos) << run.out;
        for (const char* name : {"input", "detune", "octave-up", "cluster", "fifth-down"}) {
            const std::string file = std::string("/") + name + ".wav";
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole audio files.
            EXPECT_TRUE(readFile(path("vst2") + file) == readFile(folder + file)) << format << ": " << name;
        }
    }
}

// info --save-state writes the plug-in's state as its format keeps it and --state gives it
// back to a fresh instance, in every format; a state of another format is refused.
TEST_F(RenderEndToEnd, StateSavedByInfoLoadsBackInEveryFormat)
{
    auto formats = veltranaOtherFormats();
    // VST 2 goes to the front, so formats[1], if present, is another format. The refusal checks at
    // the end rely on that.
    formats.emplace(formats.begin(), "VST 2", VELTRANA_PLUGIN_PATH);
    auto parameters = [](const ProcessResult& run) { return nlohmann::json::parse(run.out)["parameters"]; };
    for (const auto& [format, plugin] : formats) {
        SCOPED_TRACE(format);
        const std::string state = path(format + ".state");
        const ProcessResult saved = runHost({"info", plugin, "--param", "coarse=0.75", "--param", "grainsize=0.3",
                                             "--save-state", state, "--json"});
        ASSERT_EQ(saved.status, 0) << saved.err;
        const ProcessResult fresh = runHost({"info", plugin, "--json"});
        const ProcessResult loaded = runHost({"info", plugin, "--state", state, "--json"});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        // Without this, a host that ignored --state could still pass the next check, if the saved
        // values were simply the start values.
        EXPECT_NE(parameters(fresh), parameters(saved));
        EXPECT_EQ(parameters(loaded), parameters(saved));
    }
    if (formats.size() > 1) {
        // Uses the state files left by the loop above, in both directions: VST 2's state for the
        // other format, then that format's state for VST 2.
        const ProcessResult wrong = runHost({"info", formats[1].second, "--state", path("VST 2.state")});
        EXPECT_EQ(wrong.status, 2) << wrong.err;
        const ProcessResult wrongBack = runHost({"info", VELTRANA_PLUGIN_PATH, "--state", path(formats[1].first + ".state")});
        EXPECT_EQ(wrongBack.status, 2) << wrongBack.err;
        EXPECT_NE(wrongBack.err.find("refused the state"), std::string::npos) << wrongBack.err;
    }
}

}  // namespace
