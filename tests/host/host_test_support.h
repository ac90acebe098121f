// Helpers for the host's tests: running the built host (by its alias vst2host), writing and reading audio
// through libsndfile (the reference our own WAV code is checked against), scratch folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs build/host/vst2host (the alias of veltrana-host) with the arguments; extra environment as NAME=VALUE entries,
// which replace variables of the same name.
ProcessResult runHost(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
// The same program started with `argv0` as its name (argv[0]), which its messages follow.
ProcessResult runHostAs(const std::string& argv0, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {});

// vst2host running in the background, for commands that wait (edit).
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    ~HostProcess();
    // What it has printed so far.
    std::string out() const;
    // Waits up to `seconds` for it to end; kills it (and reports 128 + SIGKILL) after that.
    ProcessResult wait(double seconds);

private:
    int pid = -1;
    std::string outPath, errPath;
};

// An Xvfb server of the test's own on a free display, for tests that need X11. Skips the
// test (GTEST_SKIP in the caller) when display() is empty: no Xvfb on this machine.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    const std::string& display() const { return name; }  // ":N", empty if it could not start

private:
    int pid = -1;
    std::string name;
};

// An X display for a test that needs one, an Xvfb of its own; nothing when it is not needed.
class DisplayWhenNeeded {
public:
    explicit DisplayWhenNeeded(bool needed) : server(needed ? std::make_unique<XvfbServer>() : nullptr) {}
    // Needed, and Xvfb could not start: the test skips.
    bool missing() const { return server && server->display().empty(); }
    // DISPLAY for the program the test runs, when needed; else the test's own environment.
    std::vector<std::string> environment() const
    {
        return server ? std::vector<std::string>{"DISPLAY=" + server->display()} : std::vector<std::string>{};
    }

private:
    std::unique_ptr<XvfbServer> server;
};

struct TestAudio {
    int channels = 0;
    int sampleRate = 0;
    int format = 0;             // libsndfile format of the file read, 0 when made in memory
    std::vector<float> frames;  // interleaved
    std::size_t frameCount() const { return channels > 0 ? frames.size() / static_cast<std::size_t>(channels) : 0; }
    std::vector<float> channel(int index) const;
};

// A deterministic test signal: a sine per channel plus a little noise, within +-0.8.
TestAudio makeTestAudio(int channels, int sampleRate, std::size_t frames, std::uint32_t seed = 1);
void writeWithSndfile(const std::filesystem::path& path, const TestAudio& audio, int format);
TestAudio readWithSndfile(const std::filesystem::path& path);

// A fresh empty folder under the test temp dir, removed by the destructor.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }
    // Every entry's name, hidden ones included (temporary outputs start with a dot).
    std::vector<std::string> entries() const;

private:
    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);
