// The libsndfile back end: reads every format libsndfile knows, writes WAV and AIFF as
// 32-bit float and FLAC as 24-bit PCM.
#include "host/audio_file.h"

#include "host/host_error.h"

#include <sndfile.h>

namespace {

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
        SF_INFO sfInfo{};
        sfInfo.channels = channels;
        sfInfo.samplerate = sampleRate;
        switch (container) {
        case AudioContainer::Aiff: sfInfo.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT; break;
        case AudioContainer::Flac: sfInfo.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24; break;
        default: sfInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT; break;
        }
        file = sf_open(path.string().c_str(), SFM_WRITE, &sfInfo);
        if (file == nullptr)
            failFile(fileName + ": cannot create (" + sf_strerror(nullptr) + ")");
        // Integer formats clip instead of wrapping round when the plug-in goes past full scale.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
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

protected:
    std::unique_ptr<AudioWriter> openWriter(const std::filesystem::path& path, const std::string& shownName,
                                            AudioContainer container, int channels, int sampleRate) override
    {
        return std::make_unique<SndfileWriter>(path, shownName, container, channels, sampleRate);
    }
};

}  // namespace

std::unique_ptr<AudioFileBackend> makeSndfileBackend() { return std::make_unique<SndfileBackend>(); }
