// The libsndfile back end: reads every format libsndfile knows; writes WAV and AIFF as
// 32-bit float, FLAC as 24-bit PCM, and Ogg Vorbis, Opus and MP3 at a high variable bit rate,
// each where the libsndfile it runs with can (asked at run time: builds differ in codecs).
#include "host/audio/audio_file.h"

#include "host/support/host_error.h"

#include <sndfile.h>

#include <algorithm>
#include <optional>

namespace {

// How each family is written. The lossy ones use variable bit rates at a compression level
// (libsndfile's scale: 0 best, 1 smallest) that keeps renders well above audible loss at a
// fraction of FLAC's size, about 160 to 190 kbit/s for stereo music: 0.4 is Vorbis quality
// 0.6 and LAME's VBR level 4; libsndfile spreads Opus over 6 to 512 kbit/s, so Opus takes 0.7.
// Only Ogg streams: the others go back to their start when they close (WAV, AIFF and FLAC
// to fill in sizes, MP3 for its LAME tag), which a pipe cannot.
struct WrittenFormat {
    AudioContainer container;
    int format;
    std::optional<double> compressionLevel;  // for the lossy families only
    bool streams;                             // can be written to a pipe
};

constexpr WrittenFormat kWrittenFormats[] = {
    {AudioContainer::Wav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::nullopt, false},
    {AudioContainer::Aiff, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, std::nullopt, false},
    {AudioContainer::Flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, std::nullopt, false},
    {AudioContainer::OggVorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.4, true},
    {AudioContainer::Opus, SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.7, true},
    {AudioContainer::Mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.4, false},
};

const WrittenFormat& writtenFormat(AudioContainer container)
{
    for (const WrittenFormat& written : kWrittenFormats)
        if (written.container == container)
            return written;
    return kWrittenFormats[0];
}

// Whether this libsndfile lists the major format and accepts the encoding in it.
bool libraryWrites(int format)
{
    int majorCount = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majorCount, sizeof majorCount);
    for (int i = 0; i < majorCount; ++i) {
        SF_FORMAT_INFO major{};
        major.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
        if (major.format == (format & SF_FORMAT_TYPEMASK)) {
            SF_INFO probe{};
            probe.channels = 2;
            probe.samplerate = 48000;
            probe.format = format;
            return sf_format_check(&probe) == SF_TRUE;
        }
    }
    return false;
}

AudioContainer containerOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return AudioContainer::Wav;
    case SF_FORMAT_AIFF:
        return AudioContainer::Aiff;
    case SF_FORMAT_FLAC:
        return AudioContainer::Flac;
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? AudioContainer::Opus : AudioContainer::OggVorbis;
    case SF_FORMAT_MPEG:
        return AudioContainer::Mp3;
    default:
        return AudioContainer::Other;
    }
}

std::string encodingOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit PCM";
    case SF_FORMAT_PCM_16: return "16-bit PCM";
    case SF_FORMAT_PCM_24: return "24-bit PCM";
    case SF_FORMAT_PCM_32: return "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "compressed";
    }
}

class SndfileReader final : public AudioReader {
public:
    explicit SndfileReader(const std::filesystem::path& path) : fileName(path.string())
    {
        SF_INFO sfInfo{};
        file = sf_open(fileName.c_str(), SFM_READ, &sfInfo);
        if (file == nullptr)
            failFile(fileName + ": cannot read as audio (" + sf_strerror(nullptr) + ")");
        streamInfo.channels = sfInfo.channels;
        streamInfo.sampleRate = sfInfo.samplerate;
        // libsndfile counts only the frames a WAV or AIFF file holds; the header's own
        // count says whether the file was cut short.
        // An Ogg file without its last page has no length (libsndfile says SF_COUNT_MAX).
        const std::int64_t known = sfInfo.frames == SF_COUNT_MAX ? 0 : sfInfo.frames;
        streamInfo.frames = std::max<std::int64_t>(known, framesTheHeaderDeclares(path).value_or(0));
        streamInfo.container = containerOf(sfInfo.format);
        streamInfo.encoding = encodingOf(sfInfo.format);
    }
    ~SndfileReader() override { sf_close(file); }

    const AudioStreamInfo& info() const override { return streamInfo; }

    std::int64_t read(float* interleaved, std::int64_t frames) override
    {
        if (ended)
            return 0;
        const sf_count_t got = sf_readf_float(file, interleaved, frames);
        // A decoder that loses its way (a FLAC or MP3 file cut short) ends the audio where it
        // did, as the end of a cut WAV file does; a failing disk fails the command.
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
            if (sf_error(file) == SF_ERR_SYSTEM)
                failFile(fileName + ": read error (" + sf_strerror(file) + ")");
            ended = true;
        }
        return got;
    }

private:
    std::string fileName;
    SNDFILE* file = nullptr;
    AudioStreamInfo streamInfo;
    bool ended = false;
};

// libsndfile writes through our checked stream, so that no encoder's lost write or failed
// close goes unseen (some of them do not look at what their writes return).
sf_count_t streamLength(void* user) { return static_cast<OutputStream*>(user)->length(); }
sf_count_t streamSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<OutputStream*>(user)->seek(offset, whence);
}
sf_count_t streamRead(void* bytes, sf_count_t count, void* user)
{
    return static_cast<sf_count_t>(static_cast<OutputStream*>(user)->read(bytes, static_cast<std::size_t>(count)));
}
sf_count_t streamWrite(const void* bytes, sf_count_t count, void* user)
{
    return static_cast<OutputStream*>(user)->write(bytes, static_cast<std::size_t>(count)) ? count : 0;
}
sf_count_t streamTell(void* user) { return static_cast<OutputStream*>(user)->tell(); }

SF_VIRTUAL_IO kStreamIo = {streamLength, streamSeek, streamRead, streamWrite, streamTell};

class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(const std::filesystem::path& path, const std::string& shownName, AudioContainer container,
                  int channels, int sampleRate)
        : stream((refuseWhereItCannotGoBack(path, shownName, container), path), shownName)
    {
        // A terminal, unlike a pipe, is known to be one only once open.
        refuseWhereItCannotGoBack(stream, container);
        const WrittenFormat& written = writtenFormat(container);
        SF_INFO sfInfo{};
        sfInfo.channels = channels;
        sfInfo.samplerate = sampleRate;
        sfInfo.format = written.format;
        file = sf_open_virtual(&kStreamIo, SFM_WRITE, &sfInfo, &stream);
        if (file == nullptr) {
            if (stream.failed())
                stream.fail();
            failFile(shownName + ": cannot create (" + sf_strerror(nullptr) + ")");
        }
        // Integer formats clip instead of wrapping round when the plug-in goes past full scale.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // No PEAK chunk for float files: it carries the time of writing, and the same render
        // must give the same bytes every time.
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        if (written.compressionLevel) {
            int variable = SF_BITRATE_MODE_VARIABLE;
            sf_command(file, SFC_SET_BITRATE_MODE, &variable, sizeof variable);
            double level = *written.compressionLevel;
            sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
    }
    ~SndfileWriter() override
    {
        if (file != nullptr)
            sf_close(file);
    }

    void write(const float* interleaved, std::int64_t frames) override
    {
        const bool written = sf_writef_float(file, interleaved, frames) == frames;
        if (stream.failed())
            stream.fail();
        if (!written)
            failFile(stream.shownName() + ": write error (" + sf_strerror(file) + ")");
    }

    void finish() override
    {
        if (file == nullptr)
            return;
        const int status = sf_close(file);
        file = nullptr;
        if (stream.failed())
            stream.fail();
        if (status != 0)
            failFile(stream.shownName() + ": write error on close (" + sf_error_number(status) + ")");
        stream.close();
    }

private:
    // Before the open, which waits for a pipe's reader: a pipe that cannot take the family
    // is refused at once.
    static void refuseWhereItCannotGoBack(const std::filesystem::path& path, const std::string& shownName,
                                          AudioContainer container)
    {
        std::error_code error;
        if (std::filesystem::is_fifo(path, error) && !writtenFormat(container).streams)
            refuse(shownName, container);
    }
    static void refuseWhereItCannotGoBack(const OutputStream& stream, AudioContainer container)
    {
        if (!stream.seekable() && !writtenFormat(container).streams)
            refuse(stream.shownName(), container);
    }
    [[noreturn]] static void refuse(const std::string& shownName, AudioContainer container)
    {
        failFile(shownName + ": cannot take " + std::string(containerName(container)) +
                 ", which is completed by going back to its start; a pipe takes .ogg or .opus, or write a file");
    }

    OutputStream stream;
    SNDFILE* file = nullptr;
};

class SndfileBackend final : public AudioFileBackend {
public:
    std::string_view name() const override { return "libsndfile"; }

    std::unique_ptr<AudioReader> openReader(const std::filesystem::path& path) override
    {
        checkAudioInput(path);
        return std::make_unique<SndfileReader>(path);
    }

    std::vector<AudioContainer> writableContainers() const override
    {
        std::vector<AudioContainer> writable;
        for (const WrittenFormat& written : kWrittenFormats)
            if (libraryWrites(written.format))
                writable.push_back(written.container);
        return writable;
    }

protected:
    std::unique_ptr<AudioWriter> openWriter(const std::filesystem::path& path, const std::string& shownName,
                                            AudioContainer container, int channels, int sampleRate) override
    {
        return std::make_unique<SndfileWriter>(path, shownName, container, channels, sampleRate);
    }
};

}  // namespace

std::unique_ptr<AudioFileBackend> makeSndfileBackend() { return std::make_unique<SndfileBackend>(); }
