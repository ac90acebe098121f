/*
 * Picks the audio container for an output, writes the output so that a failed or interrupted run
 * does not leave a half-written file under its final name, and reads frame counts from headers.
 * OutputFile checks the destination and names a hidden temporary beside it; OutputStream does the
 * byte writing and remembers its first error; commit() then renames the temporary over the target.
 * Close whatever writes the temporary before commit(), because close() is where late write errors
 * surface. The pending-file buffer and flag are shared by OutputFile and the signal handler. Pipes
 * and character devices skip the temporary and are written directly.
 */
#include "host/audio/audio_file.h"

#include "host/support/host_error.h"
#include "host/support/program_name.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define VST2HOST_GETPID _getpid
#else
#include <unistd.h>
#define VST2HOST_GETPID getpid
#endif

std::string_view containerName(AudioContainer container)
{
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

// Matches on the lowercased last extension alone and never opens the file: "Take.WAV" gives Wav,
// while a name with no extension or an unlisted one gives nullopt.
std::optional<AudioContainer> containerFromExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char holding a non-ASCII byte can have.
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

// A recognised extension wins over the input's container. Without one the input's container is
// kept, except that Other, which has no format to write, becomes Wav. Unlike
// chooseOutputContainer, this does not ask what the backend can write.
AudioContainer outputContainer(const std::filesystem::path& output, AudioContainer input)
{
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
    // With no extension there is no request to refuse, so an unwritable input container falls back
    // to WAV silently. An extension that is unknown or unwritable is an error instead, so the user
    // does not get a format other than the one named.
    if (!output.has_extension())
        return canWrite(input) ? input : AudioContainer::Wav;
    if (const auto named = containerFromExtension(output); named && canWrite(*named))
        return *named;
    std::string message = output.string() + ": cannot write " + output.extension().string() +
                          " files; this " + std::string(programName()) + " writes";
    // Lists each writable container as in " .wav (WAV), .flac (FLAC)". The first entry is
    // recognised by its value, so the list must not repeat it. An empty list never reaches
    // front().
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

std::unique_ptr<AudioWriter> AudioFileBackend::createWriter(const std::filesystem::path& path,
                                                           AudioContainer container, int channels, int sampleRate)
{
    return openWriter(path, path.string(), container, channels, sampleRate);
}

// The file opened is the temporary one; the final path goes along only as text, the name the user
// knows.
std::unique_ptr<AudioWriter> AudioFileBackend::createWriter(const OutputFile& output, AudioContainer container,
                                                           int channels, int sampleRate)
{
    return openWriter(output.temporaryPath(), output.finalPath().string(), container, channels, sampleRate);
}

void checkAudioInput(const std::filesystem::path& path)
{
    std::error_code error;
    // The overload taking an error code does not throw; a path that cannot be examined counts as
    // missing. Pipes and devices pass both checks.
    if (!std::filesystem::exists(path, error))
        failFile(path.string() + ": no such file");
    if (std::filesystem::is_directory(path, error))
        failFile(path.string() + ": is a directory, not an audio file");
}

namespace {

// Each byte is widened before shifting, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 10 00 00 00 (hex) give 16.
std::uint32_t littleEndian32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The one temporary file an interrupt must not leave behind. A fixed buffer, because the
// signal handler may only read memory and call unlink.
char gPendingTemporary[4096];
// Set only after the buffer holds a complete path, so the handler cannot act on a half-copied
// name.
std::atomic<bool> gPendingSet{false};

// Restores the default action and raises the signal again, so the process still ends as killed by
// that signal and its parent sees an interrupt, not a normal exit.
extern "C" void removePendingAndReraise(int signalNumber)
{
    if (gPendingSet.load())
        std::remove(gPendingTemporary);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Uses the 64-bit variants because plain fseek takes a long, which is 32 bits on Windows and would
// limit files to 2 GB.
bool seekTo(std::FILE* file, std::int64_t offset, int whence)
{
#if defined(_WIN32)
    return _fseeki64(file, offset, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

bool syncToDisk(std::FILE* file)
{
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0 || errno == EINVAL;  // EINVAL: a file system that cannot sync
#endif
}

// Walks the chunks of a RIFF WAVE file (sizes little-endian) or an AIFF/AIFC FORM (big-endian).
std::optional<std::int64_t> declaredFrames(std::FILE* file, bool wave)
{
    std::uint32_t blockAlign = 0;
    unsigned char chunk[8];
    // The caller has already consumed the 12-byte file header, so each pass starts at a chunk's
    // four-letter id and size. Running out of chunks means the count is unknown.
    while (std::fread(chunk, 1, 8, file) == 8) {
        const std::uint32_t size = wave ? littleEndian32(chunk + 4) : bigEndian32(chunk + 4);
        const bool format = std::memcmp(chunk, wave ? "fmt " : "COMM", 4) == 0;
        // Fourteen bytes is the least that reaches the block align at offset 12 of a WAVE format
        // chunk. A format chunk of any other size is skipped like an unknown one.
        if (format && size >= 14 && size <= 1024) {
            unsigned char header[16];
            if (std::fread(header, 1, 14, file) != 14)
                return std::nullopt;
            if (!wave)
                return bigEndian32(header + 2);  // numSampleFrames
            blockAlign = static_cast<std::uint32_t>(header[12] | (header[13] << 8));
            // Chunks are padded to an even length that the size field leaves out. A size of 18
            // leaves 4 bytes to skip after the 14 read; an odd size needs one more.
            if (!seekTo(file, size + (size & 1u) - 14, SEEK_CUR))
                return std::nullopt;
            continue;
        }
        if (wave && std::memcmp(chunk, "data", 4) == 0) {
            // Zero and all ones are what streaming writers leave when they cannot go back to fill
            // in the size, so neither is taken as a length. A zero block align means no usable
            // format chunk came first, and also guards the division.
            if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu)
                return std::nullopt;
            // For 16-bit stereo the block align is 4, so 176400 data bytes give 44100 frames. A
            // trailing partial frame is dropped.
            return size / blockAlign;
        }
        if (!seekTo(file, size + (size & 1u), SEEK_CUR))
            return std::nullopt;
    }
    return std::nullopt;
}

// Callers set errno to 0 before the operation, so a short write that sets no error gets the
// fallback text and not a stale message.
std::string systemError() { return errno != 0 ? std::strerror(errno) : "not all of it was written"; }

// Pipes, terminals and devices such as /dev/null are written in place; block devices and
// sockets are no place for an audio file.
bool isStreamTarget(std::filesystem::file_type type)
{
    return type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character;
}

}  // namespace

OutputStream::OutputStream(const std::filesystem::path& path, std::string shownName) : name(std::move(shownName))
{
    std::error_code error;
    regular = !isStreamTarget(std::filesystem::status(path, error).type());
    // A pipe opened for reading too would never block on a missing reader and could fill up
    // with nobody to empty it; a regular file is read back by some encoders.
    file = std::fopen(path.string().c_str(), regular ? "w+b" : "wb");
    if (file == nullptr)
        failFile(name + ": cannot create (" + systemError() + ")");
    // A seek by zero moves nothing but fails on a pipe, which shows whether later seeks can work.
    canSeek = seekTo(file, 0, SEEK_CUR);
    clearerr(file);
}

OutputStream::~OutputStream()
{
    if (file != nullptr)
        std::fclose(file);
}

// Only the first error is kept, since later ones are usually its consequences. Once it is set,
// write, seek and read all decline to touch the file.
void OutputStream::keepError(const std::string& what)
{
    if (firstError.empty())
        firstError = what;
}

bool OutputStream::write(const void* bytes, std::size_t size)
{
    if (failed())
        return false;
    errno = 0;
    if (size > 0 && std::fwrite(bytes, 1, size, file) != size) {
        keepError(systemError());
        return false;
    }
    position += static_cast<std::int64_t>(size);
    // end is the furthest byte written, not the current place. After 1000 bytes, going back to 4
    // and writing 4 more leaves position at 8 and end at 1000, so SEEK_END still works.
    end = std::max(end, position);
    return true;
}

std::int64_t OutputStream::seek(std::int64_t offset, int whence)
{
    if (failed())
        return -1;
    const std::int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? position + offset : end + offset;
    // Answered without touching the file, so an encoder may ask for its position with seek(0,
    // SEEK_CUR) even on a pipe. Only a real move there is an error.
    if (target == position)
        return position;
    if (!canSeek) {
        keepError("cannot go back to complete the file in a pipe or device; write it to a file");
        return -1;
    }
    errno = 0;
    if (target < 0 || !seekTo(file, target, SEEK_SET)) {
        keepError(systemError());
        return -1;
    }
    position = target;
    return position;
}

std::size_t OutputStream::read(void* bytes, std::size_t size)
{
    if (failed() || !canSeek || !regular)
        return 0;
    // Between writing and reading, C streams need a positioning call.
    if (!seekTo(file, position, SEEK_SET))
        return 0;
    const std::size_t got = std::fread(bytes, 1, size, file);
    position += static_cast<std::int64_t>(got);
    // Positions again after the read so that a write may follow directly, and so a short read
    // leaves the file where position says.
    seekTo(file, position, SEEK_SET);
    return got;
}

void OutputStream::fail() const { failFile(name + ": write error (" + firstError + ")"); }

// Must be called to learn of late failures; the destructor closes too but reports nothing. A
// second call does nothing.
void OutputStream::close()
{
    if (file == nullptr)
        return;
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        keepError(systemError());
    // The flush has handed the buffered bytes to the system; this asks for them to reach the disk
    // before a rename can replace the old file. Pipes and devices are left out.
    if (regular && !failed() && !syncToDisk(file))
        keepError(systemError());
    if (std::fclose(file) != 0)
        keepError(systemError());
    // Cleared before fail() reports, so the destructor cannot close the same stream twice.
    file = nullptr;
    if (failed())
        fail();
}

void refuseOutputThatIsInput(const std::filesystem::path& output, const std::filesystem::path& input)
{
    std::error_code error;
    // Compares the files themselves, not the spelling, so links and relative paths to an input are
    // caught. An output that does not exist yet cannot match.
    if (std::filesystem::equivalent(output, input, error) && !error)
        failFile(output.string() + ": is the same file as " + input.string() +
                 ", which this command reads; writing it would destroy that, so choose another output");
}

OutputFile::OutputFile(std::filesystem::path finalPath, const std::vector<std::filesystem::path>& inputs)
    : destination(std::move(finalPath))
{
    for (const std::filesystem::path& input : inputs)
        refuseOutputThatIsInput(destination, input);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (std::filesystem::is_directory(status))
        failFile(destination.string() + ": is a directory");
    if (isStreamTarget(status.type())) {
        inPlace = true;
        temporary = destination;
        return;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        failFile(destination.string() + ": is neither a file, a pipe nor a character device; not written");
    // A link stays a link: the file it points to is the one replaced.
    std::filesystem::path target = destination;
    // A dangling link has no file behind it, so the target stays the link itself and the rename
    // replaces it.
    if (std::filesystem::is_symlink(destination, error) && std::filesystem::exists(status))
        target = std::filesystem::canonical(destination, error);
    if (std::filesystem::exists(status))
        keptPermissions = status.permissions();
    // The temporary goes into the target's own folder because a rename cannot cross file systems.
    // A bare file name has no parent, hence ".".
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error))
        failFile(destination.string() + ": folder " + folder.string() + " does not exist");
    // The temporary name must fit wherever the output's name fits (255 bytes on most file
    // systems), so it keeps only the start of a long one.
    constexpr std::size_t kKeptNameLength = 200;
    auto name = target.filename().native();
    if (name.size() > kKeptNameLength)
        name.resize(kKeptNameLength);
    // += appends without a separator: out.wav in process 1234 becomes .out.wav.part1234. The
    // process id keeps simultaneous runs apart.
    std::filesystem::path temporaryName = ".";
    temporaryName += name;
    temporaryName += ".part" + std::to_string(VST2HOST_GETPID());
    temporary = folder / temporaryName;
    renamedOver = target;
    const std::string text = temporary.string();
    // A path too long for the buffer is not registered for the signal handler; the destructor
    // still removes that file.
    if (text.size() < sizeof gPendingTemporary) {
        std::memcpy(gPendingTemporary, text.c_str(), text.size() + 1);
        gPendingSet.store(true);
        std::signal(SIGINT, removePendingAndReraise);
        std::signal(SIGTERM, removePendingAndReraise);
    }
}

OutputFile::~OutputFile()
{
    // Covers every exit without a successful commit(), including a failed rename. An in-place
    // target is the user's own pipe or device and must not be removed.
    if (!committed && !inPlace) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
    }
    if (!inPlace)
        gPendingSet.store(false);
}

void OutputFile::commit()
{
    if (inPlace) {
        committed = true;
        return;
    }
    std::error_code error;
    // Done before the rename, so the file appears under its final name with the old file's
    // permissions. A failure here does not stop the commit.
    if (keptPermissions)
        std::filesystem::permissions(temporary, *keptPermissions, error);
    std::filesystem::rename(temporary, renamedOver, error);
    if (error)
        failFile(destination.string() + ": cannot move the finished file into place (" + error.message() + ")");
    committed = true;
    // Cleared only after the rename; an interrupt just before this finds nothing under the
    // temporary name.
    gPendingSet.store(false);
}

// Returns what the header claims without checking it against the file's length. Anything but a
// regular RIFF WAVE, AIFF or AIFC file gives nullopt.
std::optional<std::int64_t> framesTheHeaderDeclares(const std::filesystem::path& path)
{
    // A pipe's bytes are read once, by the decoder.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    unsigned char head[12];
    std::optional<std::int64_t> frames;
    if (std::fread(head, 1, 12, file) == 12) {
        if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
            frames = declaredFrames(file, true);
        else if (std::memcmp(head, "FORM", 4) == 0 &&
                 (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
            frames = declaredFrames(file, false);
    }
    std::fclose(file);
    return frames;
}
