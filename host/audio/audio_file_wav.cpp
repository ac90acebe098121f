// Our own WAV back end, for builds without libsndfile: reads 16-, 24- and 32-bit PCM and
// 32-bit float (plain or WAVE_FORMAT_EXTENSIBLE), writes 32-bit float. Byte order is
// decoded by hand, so it reads the same on every machine.
#include "host/audio/audio_file.h"

#include "host/support/host_error.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Turns WAV bytes into interleaved floats and back for the AudioFileBackend interface. Opening a
// reader walks the chunks up to "data", settles the sample layout and the frame count, and leaves
// the file position on the first sample, from where each read() carries on. A writer puts its
// header out on construction, appends samples with write() and needs finish() to fill in the sizes
// and close the stream. Reader and writer share no state beyond the little-endian helpers;
// failures leave through failFile() or the checked OutputStream.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit.
std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Keeps only the low 16 bits of v; put32 relies on that when it passes its whole value for the
// lower half.
void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// unique_ptr calls this only for a non-null handle, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

class WavReader final : public AudioReader {
public:
    explicit WavReader(const std::filesystem::path& path) : fileName(path.string())
    {
        file.reset(std::fopen(fileName.c_str(), "rb"));
        if (!file)
            failFile(fileName + ": cannot open for reading (" + std::strerror(errno) + ")");
        // A throw from here still closes the file, because the handle is already a fully built
        // member.
        readHeader();
    }

    const AudioStreamInfo& info() const override { return streamInfo; }

    std::int64_t read(float* interleaved, std::int64_t frames) override
    {
        // Bounded by the frame count from the header, so chunks that follow the audio are never
        // decoded as samples.
        const std::int64_t wanted = std::min(frames, streamInfo.frames - framesRead);
        if (wanted <= 0)
            return 0;
        const std::size_t frameBytes = static_cast<std::size_t>(bytesPerSample) * static_cast<std::size_t>(streamInfo.channels);
        raw.resize(static_cast<std::size_t>(wanted) * frameBytes);
        // With the frame as fread's item size, only whole frames are counted: a file that ends in
        // the middle of a frame loses that fragment. A cut file gives a short count here and 0 on
        // the next call.
        const std::size_t got = std::fread(raw.data(), frameBytes, static_cast<std::size_t>(wanted), file.get());
        if (got == 0 && std::ferror(file.get()))
            failFile(fileName + ": read error (" + std::strerror(errno) + ")");
        const std::size_t samples = got * static_cast<std::size_t>(streamInfo.channels);
        const unsigned char* p = raw.data();
        for (std::size_t i = 0; i < samples; ++i, p += bytesPerSample)
            interleaved[i] = decode(p);
        framesRead += static_cast<std::int64_t>(got);
        return static_cast<std::int64_t>(got);
    }

private:
    // Decodes one sample at p, which must have bytesPerSample readable bytes. Integers are divided
    // by their negative full scale, so the lowest value gives exactly -1.0 and the highest stays
    // just below +1.0; floats pass through unscaled and may exceed that range.
    float decode(const unsigned char* p) const
    {
        if (isFloat) {
            const std::uint32_t bits = le32(p);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        switch (bytesPerSample) {
        case 2: return static_cast<float>(static_cast<std::int16_t>(le16(p))) * (1.0f / 32768.0f);
        case 3: {
            // The three bytes go into the upper part of a 32-bit word, which puts their sign bit
            // at bit 31 and lets the 32-bit scale serve here too. Bytes 00 00 C0 become
            // 0xC0000000, which is -1073741824, and so -0.5.
            const auto value = static_cast<std::int32_t>(le32(std::array<unsigned char, 4>{0, p[0], p[1], p[2]}.data()));
            return static_cast<float>(static_cast<double>(value) * (1.0 / 2147483648.0));
        }
        default:
            // Only 4-byte PCM gets here, as parseFormat admits no other width. A double holds all
            // 32 bits exactly, so rounding happens once, in the final step to float.
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) * (1.0 / 2147483648.0));
        }
    }

    [[noreturn]] void notWav(const std::string& why) const { failFile(fileName + ": not a WAV file we read (" + why + ")"); }

    // Walks the chunks in file order and returns at "data", ignoring whatever follows it. The
    // format must come first, because the frame count is worked out from it.
    void readHeader()
    {
        unsigned char riff[12];
        if (std::fread(riff, 1, 12, file.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
            std::memcmp(riff + 8, "WAVE", 4) != 0)
            notWav("no RIFF/WAVE header");
        bool haveFormat = false;
        for (;;) {
            unsigned char chunk[8];
            if (std::fread(chunk, 1, 8, file.get()) != 8)
                notWav(haveFormat ? "no data chunk" : "no fmt chunk");
            const std::uint32_t size = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                // 16 bytes is the least that covers the fields parseFormat reads unconditionally;
                // the upper limit keeps a damaged size from asking for a huge buffer.
                if (size < 16 || size > 1024)
                    notWav("fmt chunk of " + std::to_string(size) + " bytes");
                // RIFF chunks are padded to an even length, so a 17-byte chunk takes 18 bytes;
                // reading the pad byte too leaves the file on the next chunk header.
                std::vector<unsigned char> format(size + (size & 1u));
                if (std::fread(format.data(), 1, format.size(), file.get()) != format.size())
                    notWav("fmt chunk cut short");
                parseFormat(format.data(), size);
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (!haveFormat)
                    notWav("data before fmt");
                // Measures what follows the data header, then goes back: read() continues from the
                // current position, which has to be the first sample.
                const long start = std::ftell(file.get());
                std::fseek(file.get(), 0, SEEK_END);
                const long end = std::ftell(file.get());
                std::fseek(file.get(), start, SEEK_SET);
                // Writers that stream leave 0 or 0xFFFFFFFF here; the file's end is the truth then.
                // Any other size is what the file promises: reading stops where its data does,
                // and the reader's user says when that was sooner.
                std::uint64_t bytes = size;
                if (end >= start && (size == 0 || size == 0xFFFFFFFFu))
                    bytes = static_cast<std::uint64_t>(end - start);
                const std::uint64_t frameBytes = static_cast<std::uint64_t>(bytesPerSample) * static_cast<std::uint64_t>(streamInfo.channels);
                // The divisor cannot be zero, since parseFormat has refused zero channels and
                // other sample widths. An incomplete last frame is dropped: 10 bytes of 16-bit
                // stereo, at 4 bytes a frame, make 2 frames.
                streamInfo.frames = static_cast<std::int64_t>(bytes / frameBytes);
                return;
            } else if (std::fseek(file.get(), static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) {
                notWav("chunk cut short");
            }
        }
    }

    // Checks the fmt fields and sets the layout that decode() and read() depend on. Needs at least
    // 16 bytes at format; size is the chunk's own length without padding.
    void parseFormat(const unsigned char* format, std::uint32_t size)
    {
        std::uint16_t tag = le16(format);
        const std::uint16_t channels = le16(format + 2);
        const std::uint32_t rate = le32(format + 4);
        const std::uint16_t bits = le16(format + 14);
        if (tag == kFormatExtensible) {
            // The sub-format starts at offset 24 of a 40-byte chunk, so this check has to come
            // before the read there.
            if (size < 40)
                notWav("short WAVE_FORMAT_EXTENSIBLE header");
            tag = le16(format + 24);  // the first two bytes of the sub-format GUID
        }
        if (channels == 0)
            notWav("no channels");
        // The upper bound also keeps the later cast to int within range.
        if (rate == 0 || rate > 10'000'000)
            notWav("sample rate " + std::to_string(rate));
        if (tag == kFormatFloat && bits == 32) {
            isFloat = true;
            streamInfo.encoding = "32-bit float";
        } else if (tag == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) {
            streamInfo.encoding = std::to_string(bits) + "-bit PCM";
        } else {
            failFile(fileName + ": WAV encoding not supported (format " + std::to_string(tag) + ", " +
                     std::to_string(bits) + " bits; 16/24/32-bit PCM and 32-bit float are)");
        }
        bytesPerSample = bits / 8;
        // read() steps through the data by this product, so a file with padding inside its frames
        // is refused rather than decoded out of step. 16-bit stereo must say 4.
        if (le16(format + 12) != bytesPerSample * channels)
            notWav("block alignment does not match the channels");
        streamInfo.channels = channels;
        streamInfo.sampleRate = static_cast<int>(rate);
        streamInfo.container = AudioContainer::Wav;
    }

    // Kept for the messages of errors that turn up long after opening.
    std::string fileName;
    FileHandle file;
    AudioStreamInfo streamInfo;
    int bytesPerSample = 0;
    bool isFloat = false;
    std::int64_t framesRead = 0;
    std::vector<unsigned char> raw;
};

// Into a file, the header is written first with sizes of nothing and again at the end with
// the real ones; into a pipe, which cannot go back, once with the sizes every reader takes
// for "up to the end of the stream".
class WavFloatWriter final : public AudioWriter {
public:
    WavFloatWriter(const std::filesystem::path& path, const std::string& shownName, int channelCount, int rate)
        : stream(path, shownName), channels(channelCount), sampleRate(rate)
    {
        // A file that never gets to finish() keeps these zero sizes, which WavReader takes to mean
        // data up to the end of the file.
        writeHeader(stream.seekable() ? 0 : kStreamedSize);
    }

    void write(const float* interleaved, std::int64_t frames) override
    {
        const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
        raw.resize(samples * 4);
        for (std::size_t i = 0; i < samples; ++i) {
            std::uint32_t bits;
            // Copies the float's bits unchanged, so values beyond full scale survive; put32 then
            // fixes the byte order whatever the machine's own is.
            std::memcpy(&bits, &interleaved[i], 4);
            put32(&raw[i * 4], bits);
        }
        if (!stream.write(raw.data(), raw.size()))
            stream.fail();
        framesWritten += static_cast<std::uint64_t>(frames);
    }

    void finish() override
    {
        if (finished)
            return;
        // Set before the steps that can throw, so a second call after a failure does nothing
        // instead of trying again.
        finished = true;
        if (stream.seekable()) {
            const std::uint64_t dataBytes = framesWritten * static_cast<std::uint64_t>(channels) * 4u;
            // The RIFF size counts everything after its own 8 bytes, here 50 bytes of header plus
            // the audio, and has to fit 32 bits. The largest data size that passes is 4294967245
            // bytes, so a real size never equals kStreamedSize.
            if (dataBytes + kHeaderBytes - 8 > 0xFFFFFFFFu)
                failFile(stream.shownName() + ": more than 4 GiB of audio does not fit a WAV file");
            writeHeader(dataBytes);
        }
        stream.close();
    }

private:
    // RIFF header, an 18-byte fmt chunk (non-PCM formats carry cbSize), the fact chunk
    // that non-PCM WAV files need, and the data chunk's header.
    static constexpr std::size_t kHeaderBytes = 12 + 8 + 18 + 8 + 4 + 8;
    // Doubles as the signal to writeHeader that the length is unknown.
    static constexpr std::uint64_t kStreamedSize = 0xFFFFFFFFu;

    // Runs once at the start and, for a seekable stream, again from finish(). framesWritten must
    // be up to date by then, as the fact chunk takes its count from it.
    void writeHeader(std::uint64_t dataBytes)
    {
        const bool streamed = dataBytes == kStreamedSize;
        unsigned char h[kHeaderBytes] = {};
        std::memcpy(h, "RIFF", 4);
        // For 48000 stereo frames the data is 384000 bytes and this field holds 384050.
        put32(h + 4, streamed ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 18);
        put16(h + 20, kFormatFloat);
        put16(h + 22, static_cast<std::uint32_t>(channels));
        put32(h + 24, static_cast<std::uint32_t>(sampleRate));
        put32(h + 28, static_cast<std::uint32_t>(sampleRate * channels * 4));
        put16(h + 32, static_cast<std::uint32_t>(channels * 4));
        put16(h + 34, 32);
        put16(h + 36, 0);
        std::memcpy(h + 38, "fact", 4);
        put32(h + 42, 4);
        // Counts frames, not single samples: the channel count does not multiply it.
        put32(h + 46, streamed ? 0xFFFFFFFFu : static_cast<std::uint32_t>(framesWritten));
        std::memcpy(h + 50, "data", 4);
        put32(h + 54, static_cast<std::uint32_t>(dataBytes));
        const std::int64_t resume = stream.tell();
        // The first time, resume is 0 and the maximum moves on to byte 58, where the audio starts;
        // from finish() it returns to the end of the audio. In a pipe both seeks go to where the
        // stream already is, the only moves it accepts.
        if (stream.seek(0, SEEK_SET) != 0 || !stream.write(h, sizeof h) || stream.seek(std::max<std::int64_t>(resume, kHeaderBytes), SEEK_SET) < 0)
            stream.fail();
    }

    OutputStream stream;
    int channels;
    int sampleRate;
    std::uint64_t framesWritten = 0;
    bool finished = false;
    std::vector<unsigned char> raw;
};

// Holds no state of its own, so each reader or writer it hands out is independent of the others.
class WavBackend final : public AudioFileBackend {
public:
    std::string_view name() const override { return "built-in WAV"; }

    std::unique_ptr<AudioReader> openReader(const std::filesystem::path& path) override
    {
        checkAudioInput(path);
        return std::make_unique<WavReader>(path);
    }

    std::vector<AudioContainer> writableContainers() const override { return {AudioContainer::Wav}; }

protected:
    std::unique_ptr<AudioWriter> openWriter(const std::filesystem::path& path, const std::string& shownName,
                                            AudioContainer container, int channels, int sampleRate) override
    {
        // Refused before the writer is built, since its constructor opens the output and writes a
        // header at once.
        if (container != AudioContainer::Wav)
            failFile(shownName + ": this build writes only WAV files, not " + std::string(containerName(container)));
        return std::make_unique<WavFloatWriter>(path, shownName, channels, sampleRate);
    }
};

}  // namespace

std::unique_ptr<AudioFileBackend> makeWavBackend() { return std::make_unique<WavBackend>(); }
