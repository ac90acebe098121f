// Audio files as the host reads and writes them: streams of interleaved 32-bit float frames
// behind one small interface, with two back ends, one file each: libsndfile (WAV, AIFF, FLAC
// and whatever else it reads; every family below that it writes) where it is available, and
// our own WAV reader and writer for builds without it. Every failure of a file is a file
// problem (exit status 3) naming the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The format families the host knows by name; a back end writes some of them.
enum class AudioContainer { Wav, Aiff, Flac, OggVorbis, Opus, Mp3, Other };

std::string_view containerName(AudioContainer container);
// The extension an output of this family is given (".wav", ".aiff", ".ogg", ...).
std::string_view containerExtension(AudioContainer container);
// ".wav"/".wave", ".aif"/".aiff"/".aifc", ".flac", ".ogg"/".oga", ".opus", ".mp3", any case;
// nothing for other names.
std::optional<AudioContainer> containerFromExtension(const std::filesystem::path& path);
// What an output is written as: the family its extension names, else the input's family
// (WAV for families we do not write).
AudioContainer outputContainer(const std::filesystem::path& output, AudioContainer input);

struct AudioStreamInfo {
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;  // as the header gives it; reading may end sooner in a file cut short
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
    // The families this back end can write here, in the order messages list them.
    virtual std::vector<AudioContainer> writableContainers() const = 0;
    // WAV and AIFF are written as 32-bit float; FLAC, which has no float form, as 24-bit PCM;
    // the lossy families at a high variable bit rate.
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

// The frames a WAV or AIFF file's header says it holds (the data chunk's size, the COMM
// chunk's count), or nothing for other files and for WAV sizes left unset by streaming
// writers (0, 0xFFFFFFFF). A file cut short holds fewer.
std::optional<std::int64_t> framesTheHeaderDeclares(const std::filesystem::path& path);

// For the back ends' openReader: a file problem for a path that is missing or a folder, so
// that neither reaches a decoder (which would call it "not audio").
void checkAudioInput(const std::filesystem::path& path);

std::unique_ptr<AudioFileBackend> makeWavBackend();
#if VST2HOST_HAVE_SNDFILE
std::unique_ptr<AudioFileBackend> makeSndfileBackend();
#endif
// What render writes OUTPUT as: the family its extension names, when the back end writes it;
// any other extension is a usage error that lists the extensions it can write. An output
// without an extension takes the input's family, or WAV where that cannot be written.
AudioContainer chooseOutputContainer(const std::filesystem::path& output, AudioContainer input,
                                     const AudioFileBackend& backend);

// libsndfile where the build has it, else our WAV back end.
std::unique_ptr<AudioFileBackend> makeDefaultAudioBackend();

// A file written through one stream in which every write, seek, flush and close is checked:
// the first failure is kept, and close() (or the writer that sees it) reports it as a file
// problem naming the file as the user gave it. Regular files are synced to disk on close.
class OutputStream {
public:
    OutputStream(const std::filesystem::path& path, std::string shownName);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Each returns false once anything failed; the failure is kept for close().
    bool write(const void* bytes, std::size_t size);
    // SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1. Where the stream cannot seek
    // (a pipe, a terminal) only a move to where it already is succeeds.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t tell() const { return position; }
    std::int64_t length() const { return end; }
    std::size_t read(void* bytes, std::size_t size);
    bool seekable() const { return canSeek; }
    bool failed() const { return !firstError.empty(); }
    const std::string& shownName() const { return name; }

    // Throws the first failure as "NAME: write error (why)".
    [[noreturn]] void fail() const;
    // Flushes, syncs and closes; throws the first failure of any step so far.
    void close();

private:
    void keepError(const std::string& what);

    std::FILE* file = nullptr;
    std::string name;
    std::string firstError;
    bool canSeek = false;
    bool regular = false;
    std::int64_t position = 0;
    std::int64_t end = 0;
};

// An output that appears under its name only when complete: written to a temporary file
// beside it and renamed over it by commit(); removed again if never committed (also when
// the process is interrupted by SIGINT or SIGTERM). An output that names one of the
// command's inputs (the same file by device and inode, however it is spelled) is refused
// before anything is written. A pipe or a character device is written to as it is, never
// replaced; a symbolic link keeps pointing where it did, its target gets the new contents;
// an existing file's permissions carry over.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path finalPath, const std::vector<std::filesystem::path>& inputs = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The file the writer writes: the temporary one, or the output itself when that is a
    // pipe or a device.
    const std::filesystem::path& temporaryPath() const { return temporary; }
    const std::filesystem::path& finalPath() const { return destination; }
    // A pipe or a character device, written in place.
    bool writesInPlace() const { return inPlace; }
    void commit();

private:
    std::filesystem::path destination;
    std::filesystem::path temporary;
    std::filesystem::path renamedOver;  // the destination, or the file a link there points to
    std::optional<std::filesystem::perms> keptPermissions;
    bool inPlace = false;
    bool committed = false;
};

// Throws a file problem when `output` and `input` are one file (however either is spelled:
// relative, absolute, through links, hard links included). Nothing happens for an output
// that does not exist yet.
void refuseOutputThatIsInput(const std::filesystem::path& output, const std::filesystem::path& input);
