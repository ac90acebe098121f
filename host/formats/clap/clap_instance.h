// One CLAP plug-in instance as a host drives it through the binary interface: created from a
// module's factory with our host object, initialised, its extensions taken, activated,
// started and processed with event lists, stopped, deactivated and destroyed, in the order and
// on the threads the interface names. The host object offers what real hosts offer (thread
// check, log, params, state, latency, tail, audio ports, GUI, timer and fd support) and
// records what the plug-in asked of it, and every call made on the wrong thread or at the
// wrong time, for veltrana-host validate.
//
// Threads: the thread that creates the instance is its main thread. Calls the interface gives
// to the audio thread (start_processing, process, stop_processing, and flush while active)
// take the audio role on the calling thread for their duration; the host's thread check
// answers by role, so one thread may play both parts, as in veltrana-host's render.
#pragma once

#include "clap/clap_abi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class ClapModule;

namespace clap_hosting {

class ClapHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Events for one process or flush call, kept sorted by time (stable: equal times keep the
// order they were added in). Built before the call; the call itself only reads.
class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    // A core PARAM_VALUE event for all voices (note, port, channel, key -1).
    void addValue(std::uint32_t time, clap_id id, double value, void* cookie = nullptr);
    // Any event, copied as its header's size says.
    void addRaw(const clap_event_header& event);
    void clear();
    std::size_t size() const { return order.size(); }
    const clap_input_events* list() const { return &events; }

private:
    static std::uint32_t CLAP_ABI countOf(const clap_input_events* list);
    static const clap_event_header* CLAP_ABI eventAt(const clap_input_events* list, std::uint32_t index);

    const clap_event_header* at(std::size_t offset) const
    {
        return reinterpret_cast<const clap_event_header*>(storage.data() + offset);
    }

    clap_input_events events;
    // The events' 8-byte-aligned copies one after the other, and where each starts, in time
    // order: clear keeps the room, so a list filled again on the audio thread allocates nothing.
    std::vector<std::uint64_t> storage;
    std::vector<std::size_t> order;
};

// What the plug-in pushed during one call: parameter values and gestures, in order.
class OutputEvents {
public:
    struct Event {
        std::uint16_t type;
        clap_id id;
        double value;  // PARAM_VALUE only
        std::uint32_t time;
    };

    // room: how many events a call may push before try_push refuses (the storage is
    // reserved, so pushing allocates nothing).
    explicit OutputEvents(std::size_t room = 256);
    const clap_output_events* list() const { return &events; }
    const std::vector<Event>& received() const { return pushed; }
    // Pushes of events no host takes (transport), out of time order, or beyond the block,
    // collected over every call since the last clear.
    const std::vector<std::string>& faults() const { return problems; }
    // Empties what the last call pushed; frames 0 for a flush.
    void startCall(std::uint32_t frames);
    void clear();

private:
    static bool CLAP_ABI tryPush(const clap_output_events* list, const clap_event_header* event);

    clap_output_events events;
    std::vector<Event> pushed;
    std::vector<std::string> problems;
    std::size_t capacity;
    std::uint32_t callFrames = 0;
    std::uint32_t lastTime = 0;
};

// What the plug-in asked of the host. Any thread writes (the requests are thread-safe by the
// interface); the main thread reads between calls.
struct HostRequests {
    std::atomic<int> restart{0};
    std::atomic<int> process{0};
    std::atomic<int> callback{0};
    std::atomic<int> flush{0};
    std::atomic<int> rescanValues{0};
    std::atomic<int> rescanOther{0};  // TEXT, INFO or ALL
    std::atomic<int> clear{0};
    std::atomic<int> markDirty{0};
    std::atomic<int> latencyChanged{0};
    std::atomic<int> tailChanged{0};
    std::atomic<int> audioPortsRescan{0};
    std::atomic<int> guiRequests{0};
    std::atomic<int> logMessages{0};
    std::atomic<int> timers{0};  // registered and not unregistered
    std::atomic<int> fds{0};
};

// What a plug-in may do wrong from any thread, its audio thread included: noted without a
// lock or an allocation, so that the noting itself never shows in a real-time check.
enum class Misuse : std::uint32_t {
    flushRequestFromAudio,
    latencyChangedOutsideActivate,
    rescanAllWhileActive,
    paramsRescanOffMain,
    paramsClearOffMain,
    markDirtyOffMain,
    audioPortsRescanOffMain,
    timerOffMain,
    fdOffMain,
};

// The timers and file descriptors the plug-in registered, and the editor size it last asked
// for: what a host that shows the plug-in's editor serves in its idle. Main thread (the
// registration calls belong there; one made elsewhere is noted as misuse and kept).
struct GuiServices {
    struct Timer {
        clap_id id;
        std::uint32_t periodMs;
    };
    struct Descriptor {
        int fd;
        std::uint32_t flags;
    };
    std::vector<Timer> timers;
    std::vector<Descriptor> fds;
    clap_id nextTimer = 0;
    // Set while the host shows the editor: only then are resize requests granted.
    bool editorShown = false;
    std::uint32_t askedWidth = 0, askedHeight = 0;  // 0 by 0: none since the host took one
};

class ClapInstance {
public:
    // Creates the module's first plug-in (or the one with pluginId) and initialises it.
    // Throws ClapHostError saying what failed. Main thread.
    explicit ClapInstance(const ClapModule& module, const std::string& hostName = "veltrana-host",
                          const std::string& pluginId = {});
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_descriptor& descriptor() const { return *pluginDescriptor; }
    const clap_plugin* plugin() const { return pluginPointer; }
    // Our host object, as the plug-in got it.
    const clap_host* hostObject() const { return &host; }
    // The plug-in's extension of that ID, or null.
    const void* extension(const char* id) const;

    const clap_plugin_params* params() const { return paramsExtension; }
    const clap_plugin_audio_ports* audioPorts() const { return audioPortsExtension; }
    const clap_plugin_state* state() const { return stateExtension; }
    const clap_plugin_latency* latency() const { return latencyExtension; }
    const clap_plugin_tail* tail() const { return tailExtension; }

    // Channels of the main input and output port (0 without the audio-ports extension).
    int inputChannels() const { return channelsIn; }
    int outputChannels() const { return channelsOut; }

    // Parameters; main thread. parameterInfo throws when the plug-in gives none for index.
    std::uint32_t parameterCount() const;
    clap_param_info parameterInfo(std::uint32_t index) const;
    // The current plain value; NaN when the plug-in gives none.
    double value(clap_id id) const;
    // The plug-in's text for a plain value; empty when it gives none.
    std::string valueText(clap_id id, double value) const;

    // Main thread. activate throws when the plug-in refuses.
    void activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool active() const { return isActive; }
    // Audio thread (the calling thread takes the role). startProcessing throws when refused.
    void startProcessing();
    void stopProcessing();
    // Clears the plug-in's buffers while active. Audio thread.
    void reset();
    bool processing() const { return isProcessing; }
    // deactivate while still processing, with no stop_processing first: Qtractor's teardown.
    // Main thread.
    void deactivateWhileProcessing();

    // frames of stereo audio through the main ports (inputs may equal outputs: in place),
    // with these events; null transport: a free-running host. Audio thread. Returns the
    // plug-in's status.
    std::int32_t process(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                         const InputEvents& events, const clap_event_transport* transport = nullptr);
    // The parameter events without audio: on the main thread while inactive, in the audio
    // role while active, as the interface says.
    void flush(const InputEvents& events);

    // What the last process or flush pushed.
    OutputEvents& outputEvents() { return pushed; }

    // The state through the plug-in's stream calls, in pieces of at most `piece` bytes per
    // read or write (0: as many as asked). Main thread. save throws when the plug-in fails.
    std::vector<std::uint8_t> saveState(std::size_t piece = 0);
    bool loadState(const std::vector<std::uint8_t>& bytes, std::size_t piece = 0);

    // Calls on_main_thread while the plug-in has asked for it (request_callback), at most ten
    // times in a row. Main thread, between other calls.
    void callOnMainThread();

    HostRequests& requests() { return asked; }
    GuiServices& guiServices() { return served; }
    // Calls the plug-in made on the wrong thread or at the wrong time, in words. Any thread
    // adds (under a lock); read between calls.
    std::vector<std::string> misuse() const;
    void clearMisuse();

    // Log lines the plug-in sent ("warning: ..."); main thread reads between calls.
    std::vector<std::string> logLines() const;

    // The host's thread check, as the plug-in sees it.
    bool onMainThread() const;
    static bool inAudioRole();

    // Called from the host object's functions.
    const void* hostExtension(const char* id);
    // Main thread only (takes a lock and allocates); any thread: the kinds.
    void noteMisuse(const std::string& what);
    void noteMisuse(Misuse kind);
    void noteLog(std::int32_t severity, const char* message);
    bool creating() const { return insideCreate; }
    bool activating() const { return insideActivate; }

private:
    void teardown();
    void takeExtensions();

    clap_host host;
    std::string hostNameText;
    std::thread::id mainThread;
    const clap_plugin_descriptor* pluginDescriptor = nullptr;
    const clap_plugin* pluginPointer = nullptr;
    const clap_plugin_params* paramsExtension = nullptr;
    const clap_plugin_audio_ports* audioPortsExtension = nullptr;
    const clap_plugin_state* stateExtension = nullptr;
    const clap_plugin_latency* latencyExtension = nullptr;
    const clap_plugin_tail* tailExtension = nullptr;
    bool initialised = false;
    bool isActive = false;
    bool isProcessing = false;
    bool insideCreate = false;
    bool insideActivate = false;
    int channelsIn = 0;
    int channelsOut = 0;
    std::int64_t steadyTime = 0;
    // Channels per port, and what a process call hands over: the main ports (index 0) the
    // caller's channels, every other port silent buffers of its own, made at activate.
    std::vector<std::uint32_t> inputPortChannels, outputPortChannels;
    std::vector<std::vector<float>> inputScratch, outputScratch;
    std::vector<float*> inputTable, outputTable;
    std::vector<clap_audio_buffer> inputBuffers, outputBuffers;
    OutputEvents pushed;
    HostRequests asked;
    GuiServices served;
    mutable std::mutex noteLock;  // guards the two lists below
    std::vector<std::string> misused;
    std::atomic<std::uint32_t> misuseKinds{0};  // one bit per Misuse; any thread sets, main reads
    std::vector<std::string> logged;
};

}  // namespace clap_hosting
