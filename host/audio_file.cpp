/*
 * Settles which format an output is written in, picks the back end, and keeps unfinished output
 * away from its final name. The container functions turn extensions into formats and formats into
 * words for messages. An OutputFile checks the destination and derives a temporary path,
 * createWriter() writes there, and commit() renames the result into place. The destructor and a
 * signal handler cover the ways out without a commit; the handler shares a global buffer and flag
 * with OutputFile, which has room for one pending file at a time.
 */
#include "host/audio_file.h"

#include "host/host_error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define VST2HOST_GETPID _getpid
#else
#include <unistd.h>
#define VST2HOST_GETPID getpid
#endif

std::string_view containerName(AudioContainer container)
{
    // There is no default label, so a compiler can warn when a new container is added without a
    // case here.
    switch (container) {
    case AudioContainer::Wav: return "WAV";
    case AudioContainer::Aiff: return "AIFF";
    case AudioContainer::Flac: return "FLAC";
    case AudioContainer::OggVorbis: return "Ogg Vorbis";
    case AudioContainer::Opus: return "Opus";
    case AudioContainer::Mp3: return "MP3";
    case AudioContainer::Other: break;
    }
    return "other";
}

std::string_view containerExtension(AudioContainer container)
{
    switch (container) {
    case AudioContainer::Wav: return ".wav";
    case AudioContainer::Aiff: return ".aiff";
    case AudioContainer::Flac: return ".flac";
    case AudioContainer::OggVorbis: return ".ogg";
    case AudioContainer::Opus: return ".opus";
    case AudioContainer::Mp3: return ".mp3";
    case AudioContainer::Other: break;
    }
    return "";
}

std::optional<AudioContainer> containerFromExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav" || extension == ".wave")
        return AudioContainer::Wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return AudioContainer::Aiff;
    if (extension == ".flac")
        return AudioContainer::Flac;
    if (extension == ".ogg" || extension == ".oga")
        return AudioContainer::OggVorbis;
    if (extension == ".opus")
        return AudioContainer::Opus;
    if (extension == ".mp3")
        return AudioContainer::Mp3;
    return std::nullopt;
}

AudioContainer outputContainer(const std::filesystem::path& output, AudioContainer input)
{
    // An unknown extension is not an error here: "mix.xyz" from a FLAC input gives FLAC.
    if (const auto named = containerFromExtension(output))
        return *named;
    return input == AudioContainer::Other ? AudioContainer::Wav : input;
}

AudioContainer chooseOutputContainer(const std::filesystem::path& output, AudioContainer input,
                                     const AudioFileBackend& backend)
{
    const std::vector<AudioContainer> writable = backend.writableContainers();
    const auto canWrite = [&](AudioContainer container) {
        return std::find(writable.begin(), writable.end(), container) != writable.end();
    };
    // Only a name without an extension may fall back to another format. An extension is taken as a
    // request, so one that is unknown or that the back end cannot write ends in the usage error
    // below.
    if (!output.has_extension())
        return canWrite(input) ? input : AudioContainer::Wav;
    if (const auto named = containerFromExtension(output); named && canWrite(*named))
        return *named;
    std::string message = output.string() + ": cannot write " + output.extension().string() +
                          " files; this vst2host writes";
    // Builds a list such as " .wav (WAV), .flac (FLAC)" from what this back end reports, so the
    // message matches the build.
    for (AudioContainer container : writable)
        message += std::string(container == writable.front() ? " " : ", ") + std::string(containerExtension(container)) +
                   " (" + std::string(containerName(container)) + ")";
    failUsage(message);
}

std::unique_ptr<AudioFileBackend> makeDefaultAudioBackend()
{
#if VST2HOST_HAVE_SNDFILE
    return makeSndfileBackend();
#else
    return makeWavBackend();
#endif
}

// Writes to the path itself, with no temporary file, so the same name serves for writing and for
// error messages.
std::unique_ptr<AudioWriter> AudioFileBackend::createWriter(const std::filesystem::path& path,
                                                           AudioContainer container, int channels, int sampleRate)
{
    return openWriter(path, path.string(), container, channels, sampleRate);
}

std::unique_ptr<AudioWriter> AudioFileBackend::createWriter(const OutputFile& output, AudioContainer container,
                                                           int channels, int sampleRate)
{
    return openWriter(output.temporaryPath(), output.finalPath().string(), container, channels, sampleRate);
}

void checkAudioInput(const std::filesystem::path& path)
{
    // The error_code overloads do not throw filesystem_error, so trouble with the path surfaces as
    // a file problem instead.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        failFile(path.string() + ": no such file");
    if (std::filesystem::is_directory(path, error))
        failFile(path.string() + ": is a directory, not an audio file");
}

namespace {

// The one temporary file an interrupt must not leave behind. A fixed buffer, because the
// signal handler may only read memory and call unlink.
char gPendingTemporary[4096];
// True only while the buffer holds a complete path whose file is still pending. The handler tests
// it so that it does nothing once the output is committed or destroyed.
std::atomic<bool> gPendingSet{false};

extern "C" void removePendingAndReraise(int signalNumber)
{
    if (gPendingSet.load())
        std::remove(gPendingTemporary);
    // Restoring the default action and raising again lets the process end by the signal itself, so
    // its parent sees an interrupt and not a normal exit.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

}  // namespace

// Only checks and names things; the file itself is created later by the writer. A bad destination
// therefore fails before any audio is written.
OutputFile::OutputFile(std::filesystem::path finalPath) : destination(std::move(finalPath))
{
    std::error_code error;
    if (std::filesystem::is_directory(destination, error))
        failFile(destination.string() + ": is a directory");
    // A bare name such as "out.wav" has no parent path, so the current folder stands in for it.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error))
        failFile(destination.string() + ": folder " + folder.string() + " does not exist");
    // The temporary name must fit wherever the output's name fits (255 bytes on most file
    // systems), so it keeps only the start of a long one.
    constexpr std::size_t kKeptNameLength = 200;
    auto name = destination.filename().native();
    if (name.size() > kKeptNameLength)
        name.resize(kKeptNameLength);
    // For "out.wav" and process 1234 this gives ".out.wav.part1234". The process id keeps two
    // hosts writing the same output apart, and staying in the destination's folder keeps the
    // rename within one directory.
    std::filesystem::path temporaryName = ".";
    temporaryName += name;
    temporaryName += ".part" + std::to_string(VST2HOST_GETPID());
    temporary = folder / temporaryName;
    const std::string text = temporary.string();
    // Strictly less, because the terminating zero needs a place: 4095 characters fill the buffer
    // exactly.
    if (text.size() < sizeof gPendingTemporary) {
        std::memcpy(gPendingTemporary, text.c_str(), text.size() + 1);
        // Set after the copy and before the handlers are installed, so a handler that sees the
        // flag finds a whole path.
        gPendingSet.store(true);
        std::signal(SIGINT, removePendingAndReraise);
        std::signal(SIGTERM, removePendingAndReraise);
    }
}

OutputFile::~OutputFile()
{
    // The error is dropped because a destructor must not throw, and the writer may never have
    // created the file.
    if (!committed) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
    }
    gPendingSet.store(false);
}

void OutputFile::commit()
{
    std::error_code error;
    // Finish the writer first, or an incomplete file gets the final name. An existing file there
    // is replaced. If the rename fails, committed stays false and the destructor removes the
    // temporary file.
    std::filesystem::rename(temporary, destination, error);
    if (error)
        failFile(destination.string() + ": cannot move the finished file into place (" + error.message() + ")");
    committed = true;
    gPendingSet.store(false);
}
