// Audio files as the host reads and writes them: streams of interleaved 32-bit float frames
// behind one small interface, with two back ends, one file each: libsndfile (WAV, AIFF, FLAC
// and whatever else it reads) where it is available, and our own WAV reader and writer for
// builds without it. Every failure is a file problem (exit status 3) naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class AudioContainer { Wav, Aiff, Flac, Other };

std::string_view containerName(AudioContainer container);
// ".wav", ".aif"/".aiff"/".aifc", ".flac", any case; nothing for other names.
std::optional<AudioContainer> containerFromExtension(const std::filesystem::path& path);
// What an output is written as: the family its extension names, else the input's family
// (WAV for families we do not write).
AudioContainer outputContainer(const std::filesystem::path& output, AudioContainer input);

struct AudioStreamInfo {
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;
    AudioContainer container = AudioContainer::Wav;
    std::string encoding;  // "16-bit PCM", "32-bit float", ... for messages
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    virtual const AudioStreamInfo& info() const = 0;
    // Reads up to `frames` frames into `interleaved` (frames x channels floats, full scale
    // +-1.0); returns how many it read, 0 at the end.
    virtual std::int64_t read(float* interleaved, std::int64_t frames) = 0;
};

class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    virtual void write(const float* interleaved, std::int64_t frames) = 0;
    // Completes the file (sizes in the header, flushed to disk); the writer is done after it.
    virtual void finish() = 0;
};

class OutputFile;

class AudioFileBackend {
public:
    virtual ~AudioFileBackend() = default;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<AudioReader> openReader(const std::filesystem::path& path) = 0;
    // WAV and AIFF are written as 32-bit float; FLAC, which has no float form, as 24-bit PCM.
    std::unique_ptr<AudioWriter> createWriter(const std::filesystem::path& path, AudioContainer container,
                                              int channels, int sampleRate);
    // The same into the output's temporary file; errors name the output, the name the user
    // gave, rather than the hidden file.
    std::unique_ptr<AudioWriter> createWriter(const OutputFile& output, AudioContainer container, int channels,
                                              int sampleRate);

protected:
    // Writes path; every error names shownName.
    virtual std::unique_ptr<AudioWriter> openWriter(const std::filesystem::path& path, const std::string& shownName,
                                                    AudioContainer container, int channels, int sampleRate) = 0;
};

// For the back ends' openReader: a file problem for a path that is missing or a folder, so
// that neither reaches a decoder (which would call it "not audio").
void checkAudioInput(const std::filesystem::path& path);

std::unique_ptr<AudioFileBackend> makeWavBackend();
#if VST2HOST_HAVE_SNDFILE
std::unique_ptr<AudioFileBackend> makeSndfileBackend();
#endif
// libsndfile where the build has it, else our WAV back end.
std::unique_ptr<AudioFileBackend> makeDefaultAudioBackend();

// An output that appears under its name only when complete: written to a temporary file
// beside it and renamed over it by commit(); removed again if never committed (also when
// the process is interrupted by SIGINT or SIGTERM).
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path finalPath);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::filesystem::path& temporaryPath() const { return temporary; }
    const std::filesystem::path& finalPath() const { return destination; }
    void commit();

private:
    std::filesystem::path destination;
    std::filesystem::path temporary;
    bool committed = false;
};
