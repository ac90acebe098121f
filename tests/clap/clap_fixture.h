// What the CLAP tests share: the built module loaded as hosts load it (dlopen, clap_entry,
// init, the plug-in factory), a small host of our own whose extensions a test picks and whose
// calls it records, instances driven through the binary interface (activate, process with
// events, flush, state through streams that move few bytes at a time), a test signal, and
// the VST 2 effect rendering the same input for comparison.
#pragma once

#include "clap/clap_abi.h"
#include "stereo_signal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clap_test {

// The module, loaded once for the whole test program and initialised once.
class Module {
public:
    static Module& shared();
    const clap_plugin_entry& entry() const { return *pluginEntry; }
    const clap_plugin_factory& factory() const { return *pluginFactory; }
    const std::string& path() const { return modulePath; }

private:
    Module();
    std::string modulePath;
    void* handle = nullptr;
    const clap_plugin_entry* pluginEntry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
};

// Which extensions the host offers; none at all is what Qtractor's scanner offers.
struct HostOffers {
    bool log = true;
    bool params = true;
    bool threadCheck = true;
    bool state = true;
    bool tail = true;
    bool timers = true;
    bool descriptors = true;
    bool gui = true;

    static constexpr HostOffers nothing() { return {false, false, false, false, false, false, false, false}; }
};

// Our host object: answers what it offers and records what the plug-in asks of it. Main
// thread is the thread that made it; the audio thread is whichever one is inside process.
class TestHost {
public:
    explicit TestHost(HostOffers offers = {});
    const clap_host* host() const { return &object; }

    std::vector<std::string> logged;
    std::vector<std::uint32_t> rescans;
    int flushRequests = 0;
    int tailChanges = 0;
    int dirtyMarks = 0;
    // Timers and descriptors the plug-in registered, by ID / descriptor.
    struct Timer {
        clap_id id;
        std::uint32_t periodMs;
    };
    std::vector<Timer> timers;
    std::vector<int> descriptors;
    // The editor sizes the plug-in asked the host's window to take.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    clap_id nextTimerId = 0;
    bool refuseTimers = false;  // register_timer answers false
    // Set on the thread inside process, for the thread-check answers.
    static thread_local bool inAudioThread;

    // Runs the host's main loop for ms: the plug-in's descriptors polled, its timers fired.
    void runLoop(const clap_plugin* plugin, int ms);
    int descriptorCalls = 0;
    int timerCalls = 0;

private:
    static const void* CLAP_ABI getExtension(const clap_host* host, const char* id);
    HostOffers offers;
    clap_host object{};
};

// One event list for process or flush: parameter values (and anything else a test builds).
class InputEvents {
public:
    InputEvents();
    void addValue(std::uint32_t time, clap_id id, double value, std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
    void addRaw(const void* event, std::size_t size);
    void clear() { events.clear(); }
    std::size_t size() const { return events.size(); }
    const clap_input_events* list() const { return &object; }

private:
    std::vector<std::vector<std::uint8_t>> events;
    clap_input_events object{};
};

// What the plug-in pushed: each event's type, parameter and value.
struct OutputEvent {
    std::uint16_t type;
    clap_id id;
    double value;
    bool operator==(const OutputEvent&) const = default;
};

class OutputEvents {
public:
    OutputEvents();
    const clap_output_events* list() const { return &object; }
    std::vector<OutputEvent> events;
    std::size_t room = 1u << 20;  // events taken before try_push answers false

private:
    clap_output_events object{};
};

using test::firstDifference;
using test::renderVst2With;
using test::Settings;
using test::Stereo;
using test::testSignal;

// One plug-in instance through the binary interface, made through the factory, initialised.
class Instance {
public:
    explicit Instance(HostOffers offers = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* plugin() const { return object; }
    TestHost& host() { return testHost; }
    const clap_plugin_params& params() const { return *paramsExt; }
    const clap_plugin_state& state() const { return *stateExt; }
    template <typename Extension>
    const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(object->get_extension(object, id));
    }

    bool activate(double rate = 44100.0, std::uint32_t maxFrames = 4096);
    void deactivate();
    bool start();
    void stop();
    // One block; in and out may be the same buffers. Output events go into out when given.
    std::int32_t process(const float* const in[2], float* const out[2], std::uint32_t frames,
                         const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);
    void flush(const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);

    double value(clap_id id) const;
    // The state as saved, written to a stream taking at most chunk bytes per write.
    std::vector<std::uint8_t> save(std::size_t chunk = 23) const;
    // Loaded from a stream giving at most chunk bytes per read.
    bool load(const std::vector<std::uint8_t>& bytes, std::size_t chunk = 17) const;

private:
    TestHost testHost;
    const clap_plugin* object = nullptr;
    const clap_plugin_params* paramsExt = nullptr;
    const clap_plugin_state* stateExt = nullptr;
    bool active = false;
    bool processing = false;
    std::atomic<std::int64_t> steadyTime{0};  // any thread that processes
};

// A value at an absolute frame of the rendering, in plain units.
struct TimedValue {
    std::int64_t frame;
    clap_id id;
    double value;
};

// Renders input in blocks of blockSize (activated at 44.1 kHz); each value goes into the
// block holding its frame, at its offset there. inPlace: the outputs are the inputs.
Stereo renderClap(Instance& instance, const Stereo& input, int blockSize, const std::vector<TimedValue>& values = {},
                  bool inPlace = false);
// The plain value the effect plays for normalised value p of parameter index.
double plainOf(int index, float normalised);
// Settings as normalised floats, given as the matching plain values before the first frame
// (renderVst2With takes them as they are).
Stereo renderClapWith(const Stereo& input, const Settings& settings, int blockSize, bool inPlace = false);

}  // namespace clap_test
