#include "host_test_support.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

ProcessResult runHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    static int counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("vst2host-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    const std::string outPath = base.string() + ".out";
    const std::string errPath = base.string() + ".err";

    std::vector<std::string> argvStrings = {VST2HOST_PATH};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argvStrings[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    ProcessResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

std::vector<float> TestAudio::channel(int index) const
{
    std::vector<float> samples(frameCount());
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
            state = state * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.2;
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
    sf_writef_float(file, audio.frames.data(), static_cast<sf_count_t>(audio.frameCount()));
    sf_close(file);
}

TestAudio readWithSndfile(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("sndfile cannot read " + path.string() + ": " + sf_strerror(nullptr));
    TestAudio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    audio.frames.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(file, audio.frames.data(), info.frames);
    sf_close(file);
    return audio;
}

ScratchFolder::ScratchFolder(const std::string& name)
    : folder(std::filesystem::temp_directory_path() / ("vst2host-test-" + std::to_string(getpid()) + "-" + name))
{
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
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& path)
{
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
