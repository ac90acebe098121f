// What render does with outputs that fail or are no regular file, and with inputs cut short:
// through the built vst2host, one table per kind of trouble, each format in it.
#include "host_test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

struct OutputFormat {
    const char* extension;
    int format;  // what libsndfile must write for the case to run
};

const OutputFormat kFormats[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {".aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},    {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

bool sndfileWrites(int format)
{
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = format;
    return sf_format_check(&info) == SF_TRUE;
}

// A soft limit on the size of files written while it lives, inherited by vst2host: past it
// every write fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

class RenderOutput : public testing::Test {
protected:
    ScratchFolder scratch{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string path(const std::string& name) const { return (scratch / name).string(); }
    // Ten seconds at 48 kHz: more than the limit below in every format, lossy ones included.
    void writeInput() { writeWithSndfile(path("in.wav"), makeTestAudio(2, 48000, 480000), SF_FORMAT_WAV | SF_FORMAT_FLOAT); }
    ProcessResult render(const std::string& output)
    {
        return runHost({"render", VELTRANA_PLUGIN_PATH, path("in.wav"), output, "--quiet"});
    }
};

// A write that fails part way, into a file or a device, fails the command in every format,
// with one line naming the output, and leaves a file of that name as it was.
TEST_F(RenderOutput, EveryWriteFailureOfEveryFormatFailsAndLeavesTheOldFile)
{
    writeInput();
    for (const OutputFormat& f : kFormats) {
        if (!sndfileWrites(f.format))
            continue;
        SCOPED_TRACE(f.extension);
        const std::string output = path(std::string("out") + f.extension);
        writeFile(output, "the previous render");
        ProcessResult cut;
        {
            FileSizeLimit limit(16 * 1024);
            cut = render(output);
        }
        EXPECT_EQ(cut.status, 3) << cut.err;
        EXPECT_EQ(cut.err, "vst2host render: " + output + ": write error (File too large)\n");
        EXPECT_EQ(readFile(output), "the previous render");
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"in.wav", std::string("out") + f.extension}));
        std::filesystem::remove(output);

        // A link gives the device the extension that names the format.
        const std::string device = path(std::string("full") + f.extension);
        std::filesystem::create_symlink("/dev/full", device);
        const ProcessResult full = render(device);
        EXPECT_EQ(full.status, 3) << full.err;
        EXPECT_EQ(full.err, "vst2host render: " + device + ": write error (No space left on device)\n");
        EXPECT_TRUE(std::filesystem::is_symlink(device));
        std::filesystem::remove(device);
    }
}

// Devices and pipes are written as they are, never replaced by a file: /dev/null takes every
// format, a pipe takes what streams (Ogg) and gets all of it.
TEST_F(RenderOutput, WritesDevicesAndPipesInPlace)
{
    writeWithSndfile(path("in.wav"), makeTestAudio(2, 48000, 24000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const OutputFormat& f : kFormats) {
        if (!sndfileWrites(f.format))
            continue;
        const std::string device = path(std::string("null") + f.extension);
        std::filesystem::create_symlink("/dev/null", device);
        const ProcessResult run = render(device);
        EXPECT_EQ(run.status, 0) << f.extension << ": " << run.err;
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    }
    ASSERT_EQ(mkfifo(path("pipe.ogg").c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = readFile(path("pipe.ogg")); });
    const ProcessResult run = render(path("pipe.ogg"));
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.ogg")));
    writeFile(path("received.ogg"), received);
    const TestAudio back = readWithSndfile(path("received.ogg"));
    EXPECT_EQ(back.channels, 2);
    EXPECT_NEAR(static_cast<double>(back.frameCount()), 24000.0, 2400.0);
}

struct CutShortCase {
    const char* name;
    const char* file;
    int format;
    double keptShare;  // of the file's bytes
    bool dataSizeClaimsThrice;  // instead of cutting: the WAV data chunk claims three times its size
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

class CutShortInput : public RenderOutput, public testing::WithParamInterface<CutShortCase> {};

// An input that ends before its header says is rendered as far as it goes, with a warning
// that names the frames found; exit status 0, as the output is all the input there is.
TEST_P(CutShortInput, IsRenderedAsFarAsItGoesWithAWarning)
{
    const CutShortCase& c = GetParam();
    const std::size_t frames = 48000;
    writeWithSndfile(path(c.file), makeTestAudio(2, 48000, frames), c.format);
    std::string bytes = readFile(path(c.file));
    if (c.dataSizeClaimsThrice) {
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos);
        const std::uint32_t claimed = static_cast<std::uint32_t>(frames * 2 * 4 * 3);
        for (int i = 0; i < 4; ++i)
            bytes[data + 4 + static_cast<std::size_t>(i)] = static_cast<char>(claimed >> (8 * i));
    } else {
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.keptShare));
    }
    writeFile(path(c.file), bytes);
    const ProcessResult run = runHost({"render", VELTRANA_PLUGIN_PATH, path(c.file), path("out.wav"), "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t found = readWithSndfile(path("out.wav")).frameCount();
    EXPECT_LT(found, c.dataSizeClaimsThrice ? frames * 3 : frames);
    const std::string declared = std::to_string(c.dataSizeClaimsThrice ? frames * 3 : frames);
    EXPECT_EQ(run.err.rfind("vst2host render: warning: " + path(c.file) + " is cut short: its header declares " +
                                declared + " frames",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("the file holds " + std::to_string(found) + " ("), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CutShortInput,
    testing::Values(CutShortCase{"wavCut", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, false},
                    CutShortCase{"wavClaimsMore", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0, true},
                    CutShortCase{"aiffCut", "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.5, false},
                    CutShortCase{"flacCut", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A complete input gives no warning, whatever its family.
TEST_F(RenderOutput, AWholeInputGivesNoWarning)
{
    for (const auto& [file, format] : {std::pair{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                       std::pair{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                       std::pair{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        writeWithSndfile(path(file), makeTestAudio(2, 48000, 4800), format);
        const ProcessResult run = runHost({"render", VELTRANA_PLUGIN_PATH, path(file), path("out.wav"), "--quiet"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << file;
    }
}

// Standard output that never arrives (a full disk behind the redirection) fails the command.
TEST(StandardOutput, ThatIsLostFailsTheCommand)
{
    const std::string host = VST2HOST_PATH;
    for (const std::string arguments : {"--version", "--help", "info " VELTRANA_PLUGIN_PATH,
                                        "info " VELTRANA_PLUGIN_PATH " --json"}) {
        ScratchFolder scratch("lost-stdout");
        const std::string command = host + " " + arguments + " >/dev/full 2>" + (scratch / "err").string();
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 3) << arguments;
        const std::string err = readFile(scratch / "err");
        EXPECT_NE(err.find(": standard output: write error (No space left on device)\n"), std::string::npos)
            << arguments << ": " << err;
    }
}

}  // namespace
