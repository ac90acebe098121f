// Our own WAV reader and writer against libsndfile, the reference: every encoding we read,
// files libsndfile writes with extra chunks, and what we write read back by libsndfile.
#include "host/audio/audio_file.h"
#include "host/support/host_error.h"
#include "host/support/program_name.h"
#include "host_test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// Block counts frames, so the buffer holds block * channels floats. The loop ends on the first
// read that returns 0. Each pass appends just the frames that came back, so a short last read
// doesn't add leftovers of the pass before.
std::vector<float> readAll(AudioReader& reader, std::int64_t block)
{
    std::vector<float> frames;
    std::vector<float> buffer(static_cast<std::size_t>(block * reader.info().channels));
    while (const std::int64_t got = reader.read(buffer.data(), block))
        frames.insert(frames.end(), buffer.begin(), buffer.begin() + got * reader.info().channels);
    return frames;
}

// The format goes to libsndfile when the file is made, and the encoding is the text our reader
// must report for it. The name becomes part of the GoogleTest name, so it must be unique in the
// suite and hold just letters, digits and underscores.
struct EncodingCase {
    const char* name;
    int format;
    int channels;
    const char* encoding;
};

// Test names are enough in failure messages.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class WavReadAgainstSndfile : public testing::TestWithParam<EncodingCase> {};

TEST_P(WavReadAgainstSndfile, GivesTheSameSamplesAsSndfile)
{
    const EncodingCase& c = GetParam();
    // The case name in the folder name keeps the cases apart, since each one writes an in.wav.
    ScratchFolder scratch(std::string("wav-read-") + c.name);
    const auto path = scratch / "in.wav";
    // An odd frame count and a block size that does not divide it exercise the last read.
    writeWithSndfile(path, makeTestAudio(c.channels, 48000, 3001), c.format);
    // The reference is what libsndfile reads back, not the generated audio: storing it as integer
    // PCM rounds the samples, so the generated floats would no longer match exactly.
    const TestAudio reference = readWithSndfile(path);

    auto reader = makeWavBackend()->openReader(path);
    EXPECT_EQ(reader->info().channels, c.channels);
    EXPECT_EQ(reader->info().sampleRate, 48000);
    EXPECT_EQ(reader->info().frames, 3001);
    EXPECT_EQ(reader->info().encoding, c.encoding);
    // No tolerance here: the integer to float scaling must give the same floats as libsndfile's.
    // Comparing whole vectors also catches a missing or extra frame. If reads come back full, 3001
    // frames in blocks of 256 make 11 full blocks (2816 frames) and a last one of 185.
    EXPECT_EQ(readAll(*reader, 256), reference.frames);
}

// The WAVEX cases carry the real encoding in the extensible header's sub-format instead of the
// plain format tag, yet must be reported under the same text as the plain files. The five channels
// of 24-bit samples make a frame of 15 bytes, which is no power of two.
INSTANTIATE_TEST_SUITE_P(Encodings, WavReadAgainstSndfile,
                         testing::Values(EncodingCase{"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "16-bit PCM"},
                                         EncodingCase{"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, "24-bit PCM"},
                                         EncodingCase{"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, "32-bit PCM"},
                                         EncodingCase{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "32-bit float"},
                                         EncodingCase{"extensible16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2,
                                                      "16-bit PCM"},
                                         EncodingCase{"extensibleFloat", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1,
                                                      "32-bit float"},
                                         EncodingCase{"fiveChannels", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 5,
                                                      "24-bit PCM"}),
                         [](const auto& info) { return info.param.name; });

TEST(WavWriter, WritesFloatThatSndfileReadsBitForBit)
{
    ScratchFolder scratch("wav-write");
    // Three channels go beyond the usual mono and stereo, so a frame size fixed at either would
    // show.
    for (int channels : {1, 2, 3}) {
        const auto path = scratch / ("out" + std::to_string(channels) + ".wav");
        TestAudio audio = makeTestAudio(channels, 44100, 1001);
        audio.frames[0] = 1.5f;  // beyond full scale survives in float
        // Negative zero equals zero in a float comparison, so it shows a lost sign just because
        // the check below compares bytes. In mono these two samples are frames 0 and 1; with more
        // channels both are in frame 0.
        audio.frames[1] = -0.0f;
        auto writer = makeWavBackend()->createWriter(path, AudioContainer::Wav, channels, 44100);
        writer->write(audio.frames.data(), 500);
        // The writer counts frames but the pointer steps in floats, hence the factor: for stereo
        // the second part starts at float 1000. The parts of 500 and 501 frames add up to 1001 and
        // show that a second write carries on after the first.
        writer->write(audio.frames.data() + 500 * channels, 501);
        // The writer is still alive when the file is read back, so finish must complete the file
        // by itself, without help from the destructor.
        writer->finish();

        const TestAudio back = readWithSndfile(path);
        EXPECT_EQ(back.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.sampleRate, 44100);
        // This must stop the test on a mismatch, because memcmp below reads as many floats from
        // back as audio holds.
        ASSERT_EQ(back.frames.size(), audio.frames.size());
        EXPECT_EQ(std::memcmp(back.frames.data(), audio.frames.data(), audio.frames.size() * sizeof(float)), 0);
    }
}

TEST(WavWriter, WritesAnEmptyFileSndfileAccepts)
{
    ScratchFolder scratch("wav-empty");
    auto writer = makeWavBackend()->createWriter(scratch / "empty.wav", AudioContainer::Wav, 2, 22050);
    // Finishing without a single write must still leave a full header, from which libsndfile gets
    // two channels and zero frames.
    writer->finish();
    const TestAudio back = readWithSndfile(scratch / "empty.wav");
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.frameCount(), 0u);
}

// A hand-made header: what odd writers produce and libsndfile still reads.
std::string wavHeader(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataBytes,
                      const std::string& extraChunk = {})
{
    // Little-endian, low byte first: 8000 is 0x1F40 and becomes the bytes 40 1F. The casts drop
    // whatever is above the low 8 bits, so bits above 16 in the argument have no effect.
    auto u16 = [](std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // Low half first. The whole value can go to the first u16, since that ignores the upper half.
    auto u32 = [&](std::uint32_t v) { return u16(v) + u16(v >> 16); };
    const std::uint32_t rate = 8000;
    // The fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the size written in front of them below.
    // For 16-bit mono the byte rate is 16000 and the frame size 2; 4-bit mono gives a frame size
    // of 0 by integer division.
    std::string fmt = u16(tag) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
                      u16(channels * bits / 8) + u16(bits);
    // The sample bytes aren't included: the caller appends them, and may append more or fewer than
    // dataBytes says. Without an extra chunk the body is 36 bytes, and 44 with the RIFF tag and
    // size in front.
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + extraChunk + "data" + u32(dataBytes);
    // The sum is unsigned 32-bit and wraps: with dataBytes at 0xFFFFFFFF and a body of 36 bytes,
    // the RIFF size comes out as 35.
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size()) + dataBytes) + body;
}

TEST(WavReader, SkipsUnknownChunksIncludingOddSizedOnes)
{
    ScratchFolder scratch("wav-chunks");
    // The chunk declares 3 bytes, and the zero after "abc" is the pad byte that RIFF puts after an
    // odd size without counting it. A reader that skips just 3 would look for the next chunk one
    // byte early and miss "data". The explicit length 4 is needed because the literal holds zeros,
    // at which the string would otherwise end.
    const std::string odd = std::string("LIST") + std::string("\x03\0\0\0", 4) + "abc" + std::string(1, '\0');
    // Little-endian samples 0x4000 and 0xC000 are 16384 and -16384; divided by 32768 they give 0.5
    // and -0.5.
    std::string file = wavHeader(1, 1, 16, 4, odd) + std::string("\x00\x40\x00\xc0", 4);
    writeFile(scratch / "chunks.wav", file);
    auto reader = makeWavBackend()->openReader(scratch / "chunks.wav");
    EXPECT_EQ(readAll(*reader, 16), (std::vector<float>{0.5f, -0.5f}));
    // Reading the same bytes with libsndfile shows that the hand-made file is one the reference
    // takes too, not merely one our reader agrees with.
    EXPECT_EQ(readWithSndfile(scratch / "chunks.wav").frames, (std::vector<float>{0.5f, -0.5f}));
}

TEST(WavReader, TakesTheFileEndWhenTheDataSizeIsUnsetOrTooLarge)
{
    ScratchFolder scratch("wav-streamed");
    // Two sizes that mean "not known" and one that promises 1000 bytes where 6 follow. In each
    // case the reader must give the three frames that are there.
    for (std::uint32_t declared : {0u, 0xFFFFFFFFu, 1000u}) {
        // The third sample, 0x2000, is 8192 / 32768 = 0.25.
        writeFile(scratch / "s.wav", wavHeader(1, 1, 16, declared) + std::string("\x00\x40\x00\xc0\x00\x20", 6));
        auto reader = makeWavBackend()->openReader(scratch / "s.wav");
        // Blocks of 2 frames don't divide the three frames, so the end of the file falls inside a
        // block.
        EXPECT_EQ(readAll(*reader, 2), (std::vector<float>{0.5f, -0.5f, 0.25f})) << declared;
    }
}

// A file cut short: both back ends give the frames its header declares and read the frames it
// holds, so that render can say the one differs from the other whichever back end reads it.
TEST(AudioBackends, DeclareTheHeadersFramesAndReadWhatIsThere)
{
    ScratchFolder scratch("backend-cut-short");
    const struct {
        const char* file;
        int format;
    } cases[] = {{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}};
    for (const auto& c : cases) {
        writeWithSndfile(scratch / c.file, makeTestAudio(1, 8000, 1000), c.format);
        std::string bytes = readFile(scratch / c.file);
        // The cut takes sample bytes off the end and leaves the header alone, so it still declares
        // 1000 frames while 800 remain.
        bytes.resize(bytes.size() - 400);  // 200 frames of 16-bit mono
        writeFile(scratch / c.file, bytes);
        EXPECT_EQ(framesTheHeaderDeclares(scratch / c.file), std::optional<std::int64_t>(1000)) << c.file;
        // The list holds the two factory functions, not back ends, so each file gets a fresh back
        // end.
        for (auto makeBackend : {makeWavBackend, makeSndfileBackend}) {
            auto backend = makeBackend();
            // The AIFF file goes to libsndfile alone, because the WAV back end refuses that kind,
            // as the "aiff" case of WavReaderRefuses checks.
            if (c.format != (SF_FORMAT_WAV | SF_FORMAT_PCM_16) && backend->name() != "libsndfile")
                continue;
            auto reader = backend->openReader(scratch / c.file);
            // The count in info stays the declared one even though reading stops at 800. Code that
            // sizes its work by info().frames must therefore go by what read returns.
            EXPECT_EQ(reader->info().frames, 1000) << c.file << " " << backend->name();
            EXPECT_EQ(readAll(*reader, 64).size(), 800u) << c.file << " " << backend->name();
        }
    }
    // Sizes that streaming writers leave declare nothing; neither does a file of another kind.
    for (std::uint32_t unset : {0u, 0xFFFFFFFFu}) {
        // One real frame follows the header, yet the answer is "nothing declared" and not 1: here
        // the file's length doesn't stand in for the missing size, while the reader does take the
        // file end for the same header.
        writeFile(scratch / "s.wav", wavHeader(1, 1, 16, unset) + std::string("\x00\x40", 2));
        EXPECT_EQ(framesTheHeaderDeclares(scratch / "s.wav"), std::nullopt) << unset;
    }
    // The .wav extension makes no difference; the contents decide.
    writeFile(scratch / "text.wav", "not audio at all");
    EXPECT_EQ(framesTheHeaderDeclares(scratch / "text.wav"), std::nullopt);
}

// The contents are a std::string rather than a char pointer because the headers hold zero bytes.
// The name is part of the test name, with the same limits as in EncodingCase.
struct BadFileCase {
    const char* name;
    std::string contents;
};

// Test names are enough in failure messages.
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class WavReaderRefuses : public testing::TestWithParam<BadFileCase> {};

TEST_P(WavReaderRefuses, WithAFileProblem)
{
    ScratchFolder scratch(std::string("wav-bad-") + GetParam().name);
    writeFile(scratch / "bad.wav", GetParam().contents);
    try {
        makeWavBackend()->openReader(scratch / "bad.wav");
        // Reached just when openReader returns. Without it a reader that accepts the file would
        // pass the test, as the checks are all in the handler.
        FAIL() << "accepted";
    } catch (const HostError& error) {
        EXPECT_EQ(error.status(), kExitFileProblem);
        // The message must name the file, so that a user who gives several can tell which one is
        // meant.
        EXPECT_NE(std::string(error.what()).find("bad.wav"), std::string::npos) << error.what();
    }
}

// The "noData" header is 44 bytes long, and keeping 36 drops the data chunk's tag and size. In
// "aiff" the literal is split after \x04 because the A of AIFF would otherwise be read as one more
// hex digit. "double" uses the float tag with 64 bits, so the tag alone can't decide what is
// readable. "noChannels" has a frame size of 0, by which a frame count can't be divided.
INSTANTIATE_TEST_SUITE_P(
    Files, WavReaderRefuses,
    testing::Values(BadFileCase{"empty", ""}, BadFileCase{"text", "this is not audio at all, just text"},
                    BadFileCase{"aiff", std::string("FORM\0\0\0\x04" "AIFF", 12)},
                    BadFileCase{"noData", wavHeader(1, 1, 16, 0).substr(0, 36)},
                    BadFileCase{"eightBit", wavHeader(1, 1, 8, 2) + "ab"},
                    BadFileCase{"double", wavHeader(3, 1, 64, 8) + std::string(8, '\0')},
                    BadFileCase{"adpcm", wavHeader(2, 1, 4, 2) + "ab"},
                    BadFileCase{"noChannels", wavHeader(1, 0, 16, 0)}),
    [](const auto& info) { return info.param.name; });

TEST(WavBackend, RefusesToWriteOtherFamilies)
{
    ScratchFolder scratch("wav-family");
    // The refusal must come from createWriter itself, before any samples are handed over.
    EXPECT_THROW(makeWavBackend()->createWriter(scratch / "x.flac", AudioContainer::Flac, 2, 44100), HostError);
}

TEST(SndfileBackend, WritesEachFamilyAsItsFloatOrWidestForm)
{
    ScratchFolder scratch("sndfile-families");
    const TestAudio audio = makeTestAudio(2, 44100, 100);
    // The format is what libsndfile must find in the finished file. FLAC stores integers and has
    // no float form, so its row expects 24-bit PCM.
    const struct {
        AudioContainer container;
        const char* file;
        int format;
    } cases[] = {{AudioContainer::Wav, "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                 {AudioContainer::Aiff, "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                 {AudioContainer::Flac, "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}};
    for (const auto& c : cases) {
        auto writer = makeSndfileBackend()->createWriter(scratch / c.file, c.container, 2, 44100);
        writer->write(audio.frames.data(), 100);
        // The file is opened twice below while this writer still exists, so it has to be complete
        // after finish.
        writer->finish();
        EXPECT_EQ(readWithSndfile(scratch / c.file).format, c.format) << c.file;
        auto reader = makeSndfileBackend()->openReader(scratch / c.file);
        // The reader must name the same family that was asked of the writer, which closes the
        // circle from container to file and back.
        EXPECT_EQ(reader->info().container, c.container) << c.file;
    }
}

// A folder in place of the input is called one, and an output that cannot be created is
// named as the user gave it, not as the hidden temporary file it is written to.
TEST(AudioBackends, NameWhatTheUserGaveInTheirErrors)
{
    ScratchFolder scratch("backend-names");
    std::filesystem::create_directory(scratch / "folder.wav");
    // Runs the action and returns the message of its HostError, after checking the status. Without
    // an error it returns a text that no expectation below matches, so a missing refusal fails
    // with a readable difference. The return type is spelled out so that the text is copied: a
    // plain char pointer from what() would dangle once the handler ends and the exception is
    // destroyed.
    auto messageOf = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const HostError& error) {
            EXPECT_EQ(error.status(), kExitFileProblem);
            return error.what();
        }
        return "no error";
    };
    for (auto makeBackend : {makeWavBackend, makeSndfileBackend}) {
        auto backend = makeBackend();
        SCOPED_TRACE(std::string(backend->name()));
        EXPECT_EQ(messageOf([&] { backend->openReader(scratch / "folder.wav"); }),
                  (scratch / "folder.wav").string() + ": is a directory, not an audio file");
        OutputFile output(scratch / "out.wav");
        std::filesystem::create_directory(output.temporaryPath());  // in the writer's way
        const std::string message = messageOf([&] { backend->createWriter(output, AudioContainer::Wav, 2, 44100); });
        // A find that may match at position 0 alone is a "starts with" test. It pins the user's
        // path and the wording, and leaves the rest of the message, such as a system reason, open.
        EXPECT_EQ(message.rfind((scratch / "out.wav").string() + ": cannot create", 0), 0u) << message;
        // Clears the way again before the output goes out of scope and the next back end has its
        // turn.
        std::filesystem::remove(output.temporaryPath());
    }
}

TEST(OutputContainer, FollowsTheOutputExtensionElseTheInputFamily)
{
    EXPECT_EQ(outputContainer("x.wav", AudioContainer::Flac), AudioContainer::Wav);
    // Extensions match whatever their case.
    EXPECT_EQ(outputContainer("x.AIF", AudioContainer::Wav), AudioContainer::Aiff);
    EXPECT_EQ(outputContainer("x.flac", AudioContainer::Wav), AudioContainer::Flac);
    // An unknown extension falls back to the input's family here, whereas chooseOutputContainer
    // refuses the same name.
    EXPECT_EQ(outputContainer("x.out", AudioContainer::Aiff), AudioContainer::Aiff);
    // With neither a known extension nor a known input family, WAV is the last resort.
    EXPECT_EQ(outputContainer("x", AudioContainer::Other), AudioContainer::Wav);
}

// The lossy families, where this libsndfile writes them, come back as the same family with
// every channel, the rate and about the frames written (encoders pad to whole packets).
TEST(SndfileBackend, WritesTheLossyFamiliesItHas)
{
    ScratchFolder scratch("sndfile-lossy");
    const TestAudio audio = makeTestAudio(2, 48000, 4800);
    const struct {
        AudioContainer container;
        const char* file;
        int format;
    } cases[] = {{AudioContainer::OggVorbis, "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                 {AudioContainer::Opus, "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                 {AudioContainer::Mp3, "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    // Which lossy encoders exist depends on how libsndfile was built, so the back end is asked at
    // run time and a family it lacks is skipped, not failed.
    const std::vector<AudioContainer> writable = makeSndfileBackend()->writableContainers();
    for (const auto& c : cases) {
        if (std::find(writable.begin(), writable.end(), c.container) == writable.end())
            continue;
        auto writer = makeSndfileBackend()->createWriter(scratch / c.file, c.container, 2, 48000);
        writer->write(audio.frames.data(), 4800);
        writer->finish();
        const TestAudio back = readWithSndfile(scratch / c.file);
        EXPECT_EQ(back.format, c.format) << c.file;
        EXPECT_EQ(back.channels, 2) << c.file;
        EXPECT_EQ(back.sampleRate, 48000) << c.file;
        // The margin is half the length: anything from 2400 to 7200 frames passes, which leaves
        // room for codec padding but catches an empty or doubled file.
        EXPECT_NEAR(static_cast<double>(back.frameCount()), 4800.0, 2400.0) << c.file;
        // Vorbis and Opus both sit in an Ogg file, so the reader must look at the codec as well to
        // tell the two families apart.
        EXPECT_EQ(makeSndfileBackend()->openReader(scratch / c.file)->info().container, c.container) << c.file;
    }
}

TEST(SndfileBackend, WritesAtLeastTheLosslessFamilies)
{
    const std::vector<AudioContainer> writable = makeSndfileBackend()->writableContainers();
    // These three must be present in any build. The loops that skip missing families would pass
    // with an empty list; this test would not.
    for (AudioContainer container : {AudioContainer::Wav, AudioContainer::Aiff, AudioContainer::Flac})
        EXPECT_NE(std::find(writable.begin(), writable.end(), container), writable.end())
            << containerName(container);
}

// The usage error's message, or "" when a family is chosen.
std::string refusalOf(const char* output, AudioContainer input, const AudioFileBackend& backend)
{
    // The chosen family is dropped, since just the refusal matters. The status must be the usage
    // one, unlike the file problem of the reader and OutputFile tests.
    try {
        chooseOutputContainer(output, input, backend);
    } catch (const HostError& error) {
        EXPECT_EQ(error.status(), kExitUsage);
        return error.what();
    }
    return "";
}

TEST(ChooseOutputContainer, TakesTheNamedFamilyWhereTheBackendWritesIt)
{
    auto sndfile = makeSndfileBackend();
    const std::vector<AudioContainer> writable = sndfile->writableContainers();
    // Rows with an extension must ignore the input's family; rows named "x" must follow it, with
    // WAV where the input is Other. The chosen column also decides whether a row is skipped below.
    const struct {
        const char* output;
        AudioContainer input;
        AudioContainer chosen;
    } cases[] = {{"x.wav", AudioContainer::Flac, AudioContainer::Wav},
                 {"x.AIF", AudioContainer::Wav, AudioContainer::Aiff},
                 {"x.flac", AudioContainer::Wav, AudioContainer::Flac},
                 {"x.ogg", AudioContainer::Wav, AudioContainer::OggVorbis},
                 {"x.oga", AudioContainer::Wav, AudioContainer::OggVorbis},
                 {"x.Opus", AudioContainer::Wav, AudioContainer::Opus},
                 {"x.mp3", AudioContainer::Flac, AudioContainer::Mp3},
                 {"x", AudioContainer::Flac, AudioContainer::Flac},
                 {"x", AudioContainer::Mp3, AudioContainer::Mp3},
                 {"x", AudioContainer::Other, AudioContainer::Wav}};
    for (const auto& c : cases) {
        if (std::find(writable.begin(), writable.end(), c.chosen) == writable.end())
            continue;
        EXPECT_EQ(chooseOutputContainer(c.output, c.input, *sndfile), c.chosen) << c.output;
    }
    // Without libsndfile a name without an extension still gets a file the back end writes.
    EXPECT_EQ(chooseOutputContainer("x", AudioContainer::Flac, *makeWavBackend()), AudioContainer::Wav);
}

TEST(ChooseOutputContainer, RefusesOtherExtensionsListingTheWritableOnes)
{
    // An extension the user typed is refused where the back end can't write it. Just a name
    // without one may fall back to WAV, as the test above checks with the same FLAC family.
    EXPECT_EQ(refusalOf("x.flac", AudioContainer::Wav, *makeWavBackend()),
              "x.flac: cannot write .flac files; this " + std::string(programName()) + " writes .wav (WAV)");
    auto sndfile = makeSndfileBackend();
    std::string listed;
    // The expected text follows the order of writableContainers, so the message must keep that
    // order. The first entry gets a leading space and later ones a comma: " .wav (WAV)" stands
    // alone for the WAV back end.
    for (AudioContainer container : sndfile->writableContainers())
        listed += std::string(listed.empty() ? " " : ", ") + std::string(containerExtension(container)) + " (" +
                  std::string(containerName(container)) + ")";
    // The last extension counts, so x.wav.gz is refused as .gz despite the .wav in it. The message
    // opens with the path as given, folder included.
    for (const char* output : {"x.out", "x.mp4", "x.wav.gz", "folder/x.txt"})
        EXPECT_EQ(refusalOf(output, AudioContainer::Wav, *sndfile),
                  std::string(output) + ": cannot write " + std::filesystem::path(output).extension().string() +
                      " files; this " + std::string(programName()) + " writes" + listed);
}

TEST(OutputFile, AppearsOnlyOnCommitAndLeavesNothingOtherwise)
{
    ScratchFolder scratch("output-file");
    {
        OutputFile file(scratch / "kept.wav");
        writeFile(file.temporaryPath(), "done");
        // The temporary file must sit in the target's folder, since a rename can replace a file
        // just within one file system.
        EXPECT_EQ(file.temporaryPath().parent_path(), scratch.path());
        EXPECT_FALSE(std::filesystem::exists(scratch / "kept.wav"));
        file.commit();
    }
    {
        // This one goes out of scope without a commit, so its destructor has to remove the
        // half-written file.
        OutputFile file(scratch / "dropped.wav");
        writeFile(file.temporaryPath(), "half");
    }
    // The full listing covers both blocks at once: no dropped.wav, and no temporary file left by
    // either.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(readFile(scratch / "kept.wav"), "done");
    // The constructor itself must refuse a missing folder, and in the next line a folder as the
    // target, so that the error comes before any work is done.
    EXPECT_THROW(OutputFile(scratch / "missing" / "x.wav"), HostError);
    EXPECT_THROW(OutputFile(scratch.path()), HostError);
}

// What replaces an existing output keeps what the user set up around it: a link still points
// where it did (and its target has the new contents), the file's permissions stay.
TEST(OutputFile, KeepsTheLinkAndThePermissionsOfWhatItReplaces)
{
    ScratchFolder scratch("output-replaces");
    std::filesystem::create_directory(scratch / "takes");
    writeFile(scratch / "takes" / "real.wav", "old");
    // Owner read and write alone is tighter than what a new file usually gets, so keeping it can't
    // be mere chance.
    std::filesystem::permissions(scratch / "takes" / "real.wav", std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::owner_write);
    // A relative link target is resolved from the link's own folder, not from the current one.
    std::filesystem::create_symlink("takes/real.wav", scratch / "link.wav");
    {
        OutputFile file(scratch / "link.wav");
        // The temporary file belongs beside the file the link leads to. Replacing link.wav itself
        // would turn the link into a plain file and leave real.wav old.
        EXPECT_EQ(file.temporaryPath().parent_path(), scratch / "takes");
        writeFile(file.temporaryPath(), "new");
        file.commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / "link.wav"));
    EXPECT_EQ(readFile(scratch / "takes" / "real.wav"), "new");
    EXPECT_EQ(std::filesystem::status(scratch / "takes" / "real.wav").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"link.wav", "takes"}));
}

// One of the command's inputs, by any name, is refused as the output before anything is
// written; another file, or one not there yet, is not.
TEST(OutputFile, RefusesAnInputByAnyOfItsNames)
{
    ScratchFolder scratch("output-input");
    writeFile(scratch / "in.wav", "recording");
    // A hard link has a path of its own that no cleaning up of names leads back to in.wav, so the
    // check must compare the files themselves.
    std::filesystem::create_hard_link(scratch / "in.wav", scratch / "hard.wav");
    std::filesystem::create_symlink("in.wav", scratch / "link.wav");
    writeFile(scratch / "other.wav", "other");
    for (const std::filesystem::path& output :
         {scratch / "in.wav", scratch / "." / "in.wav", scratch / "hard.wav", scratch / "link.wav"}) {
        try {
            // The input is given through the symbolic link, so both sides must be followed to the
            // file behind them; with the output in.wav no two names are equal.
            OutputFile file(output, {scratch / "link.wav"});
            // A non-fatal failure, so that the remaining names are still tried.
            ADD_FAILURE() << output << " accepted";
        } catch (const HostError& error) {
            EXPECT_EQ(error.status(), kExitFileProblem);
            EXPECT_NE(std::string(error.what()).find("is the same file as"), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(OutputFile(scratch / "other.wav", {scratch / "in.wav"}));
    // The output doesn't exist yet, so there is no file to compare with the input, and that must
    // not count as an error.
    EXPECT_NO_THROW(OutputFile(scratch / "new.wav", {scratch / "in.wav"}));
    EXPECT_EQ(readFile(scratch / "in.wav"), "recording");
}

TEST(OutputFile, TakesTheLongestNameAFileSystemAllows)
{
    ScratchFolder scratch("output-long-name");
    // 251 + 4 = 255 bytes, the longest name common file systems take. A temporary name made by
    // adding to this one would be too long, so it has to be formed in another way.
    const std::string name = std::string(251, 'n') + ".wav";  // 255 bytes
    {
        OutputFile file(scratch / name);
        writeFile(file.temporaryPath(), "done");
        file.commit();
    }
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{name});
}

}  // namespace
