// The libsndfile back end: reads every format libsndfile knows; writes WAV and AIFF as
// 32-bit float, FLAC as 24-bit PCM, and Ogg Vorbis, Opus and MP3 at a high variable bit rate,
// each where the libsndfile it runs with can (asked at run time: builds differ in codecs).
#include "host/audio_file.h"

#include "host/host_error.h"

#include <sndfile.h>

#include <optional>

namespace {

// How each family is written. The lossy ones use variable bit rates at a compression level
// (libsndfile's scale: 0 best, 1 smallest) that keeps renders well above audible loss at a
// fraction of FLAC's size, about 160 to 190 kbit/s for stereo music: 0.4 is Vorbis quality
// 0.6 and LAME's VBR level 4; libsndfile spreads Opus over 6 to 512 kbit/s, so Opus takes 0.7.
struct WrittenFormat {
    AudioContainer container;
    int format;
    std::optional<double> compressionLevel;  // for the lossy families only
};

constexpr WrittenFormat kWrittenFormats[] = {
    {AudioContainer::Wav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::nullopt},
    {AudioContainer::Aiff, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, std::nullopt},
    {AudioContainer::Flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, std::nullopt},
    {AudioContainer::OggVorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.4},
    {AudioContainer::Opus, SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.7},
    {AudioContainer::Mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.4},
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
    explicit SndfileReader(const std::filesystem::path& path)
    {
        SF_INFO sfInfo{};
        file = sf_open(path.string().c_str(), SFM_READ, &sfInfo);
        if (file == nullptr)
            failFile(path.string() + ": cannot read as audio (" + sf_strerror(nullptr) + ")");
        streamInfo.channels = sfInfo.channels;
        streamInfo.sampleRate = sfInfo.samplerate;
        streamInfo.frames = sfInfo.frames;
        streamInfo.container = containerOf(sfInfo.format);
        streamInfo.encoding = encodingOf(sfInfo.format);
    }
    ~SndfileReader() override { sf_close(file); }

    const AudioStreamInfo& info() const override { return streamInfo; }

    std::int64_t read(float* interleaved, std::int64_t frames) override
    {
        return sf_readf_float(file, interleaved, frames);
    }

private:
    SNDFILE* file = nullptr;
    AudioStreamInfo streamInfo;
};

class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(const std::filesystem::path& path, const std::string& shownName, AudioContainer container,
                  int channels, int sampleRate)
        : fileName(shownName)
    {
        const WrittenFormat& written = writtenFormat(container);
        SF_INFO sfInfo{};
        sfInfo.channels = channels;
        sfInfo.samplerate = sampleRate;
        sfInfo.format = written.format;
        file = sf_open(path.string().c_str(), SFM_WRITE, &sfInfo);
        if (file == nullptr)
            failFile(fileName + ": cannot create (" + sf_strerror(nullptr) + ")");
        // Integer formats clip instead of wrapping round when the plug-in goes past full scale.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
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
        if (sf_writef_float(file, interleaved, frames) != frames)
            failFile(fileName + ": write error (" + sf_strerror(file) + ")");
    }

    void finish() override
    {
        if (file == nullptr)
            return;
        const int status = sf_close(file);
        file = nullptr;
        if (status != 0)
            failFile(fileName + ": write error on close (" + sf_error_number(status) + ")");
    }

private:
    std::string fileName;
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
