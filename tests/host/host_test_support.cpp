/*
 * Starts the built host as a child process, collects what it prints, and makes or reads the audio
 * and folders the tests feed it. spawnHost redirects the child's output to two files with a fresh
 * base name. runHostAs then blocks until the child ends, while HostProcess keeps the pid so that a
 * test can read the output meanwhile and wait with a deadline. Either way the wait status goes
 * through statusOf and the files through readFile into a ProcessResult. XvfbServer spawns its
 * child separately and learns the display number from a pipe.
 */
#include "host_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::filesystem::path nextOutputBase()
{
    // The pid keeps test programs running side by side apart, and the counter separates the hosts
    // started by one program. The counter is a plain int, so hosts have to be started from one
    // thread at a time.
    static int counter = 0;
    return std::filesystem::temp_directory_path() /
           ("vst2host-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

int spawnHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              const std::string& outPath, const std::string& errPath, const std::string& argv0 = VST2HOST_PATH)
{
    std::vector<std::string> argvStrings = {argv0};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    // posix_spawn wants mutable char pointers ending in a null. These point into argvStrings,
    // which must stay unchanged until the spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its equals sign, so that an extra PATHS=x does not also drop the
        // inherited PATH=y.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : environment)
            replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as standard input, a host that reads it gets end of file at once instead of
    // waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files, unlike pipes, do not fill up and stall the child, so the callers can wait first and
    // read afterwards.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The program started is fixed; argv0 changes just the name the child sees for itself.
    const int spawned = posix_spawn(&pid, VST2HOST_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, so zero means the child exists and pid is
    // set.
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argvStrings[0]);
    return pid;
}

// An exit code passes through, and death by a signal becomes 128 plus its number: exit 2 gives 2,
// SIGKILL (9) gives 137.
int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace

ProcessResult runHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    return runHostAs(VST2HOST_PATH, arguments, environment);
}

ProcessResult runHostAs(const std::string& argv0, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment)
{
    const std::filesystem::path base = nextOutputBase();
    const std::string outPath = base.string() + ".out";
    const std::string errPath = base.string() + ".err";
    const int pid = spawnHost(arguments, environment, outPath, errPath, argv0);
    int status = 0;
    // This wait has no time limit, so a command that does not end by itself belongs in
    // HostProcess.
    waitpid(pid, &status, 0);
    ProcessResult result;
    result.status = statusOf(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

HostProcess::HostProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    const std::filesystem::path base = nextOutputBase();
    outPath = base.string() + ".out";
    errPath = base.string() + ".err";
    pid = spawnHost(arguments, environment, outPath, errPath);
}

HostProcess::~HostProcess()
{
    // After wait() the pid is -1 and there is nothing left to stop. The test matters: kill(-1,
    // ...) would signal every process this user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The overloads taking an error code report a failed removal without throwing, which a
    // destructor must not do.
    std::error_code error;
    std::filesystem::remove(outPath, error);
    std::filesystem::remove(errPath, error);
}

std::string HostProcess::out() const { return readFile(outPath); }

ProcessResult HostProcess::wait(double seconds)
{
    ProcessResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // WNOHANG returns 0 while the child still runs. Call wait() once per object: it reaps the
    // child, and with pid at -1 waitpid would ask for any child of the test program.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // If the host ends just before the kill, it is still unreaped, so its pid cannot have
            // been reused and the next waitpid yields its real exit status.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    result.status = statusOf(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

XvfbServer::XvfbServer()
{
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char* program = nullptr;
    // The loop does not stop at the first hit, so /usr/local/bin wins when both exist.
    for (const char* candidate : candidates)
        if (access(candidate, X_OK) == 0)
            program = candidate;
    if (program == nullptr)
        return;
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // The read end closes in the child. The write end stays open there under the same number,
    // which is what -displayfd is given.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    // Large enough for an editor at 3x (936 x 576): a window beyond the screen cannot be read.
    std::vector<std::string> args = {program, "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must be closed: otherwise the read below would not see end of file
    // if Xvfb died before writing a number.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return;
    }
    pid = child;
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // The 10 seconds apply to each wait for a byte, not to the whole number. A newline, end of
    // file or a timeout ends the loop; "99" and a newline make the name ":99".
    while (poll(&wait, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        name = ":" + number;
}

XvfbServer::~XvfbServer()
{
    if (pid > 0) {
        // SIGTERM, unlike SIGKILL, lets Xvfb shut down in order and remove its lock file and
        // socket.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::vector<float> TestAudio::channel(int index) const
{
    std::vector<float> samples(frameCount());
    // The samples of one frame lie side by side: with 2 channels, sample 3 of channel 1 is
    // frames[7]. The index must be from 0 to channels - 1.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(index)];
    return samples;
}

TestAudio makeTestAudio(int channels, int sampleRate, std::size_t frames, std::uint32_t seed)
{
    TestAudio audio;
    audio.channels = channels;
    audio.sampleRate = sampleRate;
    audio.frames.resize(frames * static_cast<std::size_t>(channels));
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Unsigned arithmetic wraps at 32 bits, so a seed gives the same sequence on every
            // machine. The state runs on across channels, giving each sample its own noise.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in [0, 1), so the noise lies in [-0.1, 0.1).
            // With the tone's 0.6 the sum stays within 0.7.
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.2;
            // Channel 0 carries 220 Hz and channel 1 440 Hz, so swapped channels show up in a
            // comparison.
            const double tone = 0.6 * std::sin(2.0 * M_PI * (220.0 * (c + 1)) * static_cast<double>(i) / sampleRate);
            audio.frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(tone + noise);
        }
    return audio;
}

void writeWithSndfile(const std::filesystem::path& path, const TestAudio& audio, int format)
{
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("sndfile cannot write " + path.string() + ": " + sf_strerror(nullptr));
    // The writef and readf calls count frames, not samples, hence frameCount() rather than
    // frames.size().
    sf_writef_float(file, audio.frames.data(), static_cast<sf_count_t>(audio.frameCount()));
    sf_close(file);
}

TestAudio readWithSndfile(const std::filesystem::path& path)
{
    // libsndfile wants the format zeroed before opening for reading, and fills the structure in
    // from the file's header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("sndfile cannot read " + path.string() + ": " + sf_strerror(nullptr));
    TestAudio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    audio.frames.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    // libsndfile converts whatever sample type the file holds to float.
    sf_readf_float(file, audio.frames.data(), info.frames);
    sf_close(file);
    return audio;
}

ScratchFolder::ScratchFolder(const std::string& name)
    : folder(std::filesystem::temp_directory_path() / ("vst2host-test-" + std::to_string(getpid()) + "-" + name))
{
    // Clears what an earlier process with the same pid may have left. Two live folders in one test
    // program need different names, or the second empties the first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

std::vector<std::string> ScratchFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, not an error. Binary mode keeps the
    // bytes as they are.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}
