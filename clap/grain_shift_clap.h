// The CLAP plug-in: one clap_plugin around the shared core. One stereo main input and one
// stereo main output (in place allowed), 32-bit samples; the eight parameters under IDs 0 to
// 7 (the table's indices, as the VST 3 IDs) in plain physical values, and the bypass switch
// as ID 8; the whole state through the kit's codec.
//
// Threads, as the host calls: process, start/stop_processing, reset and an active flush on
// the audio thread; everything else on the main thread. The core's setters take any thread,
// so values the audio thread applies are read back at once by get_value on the main thread.
// Host quirks this object copes with (each where it is handled): a state loaded while
// active, deactivate while still processing, 0-frame process calls from the main thread,
// an empty flush before start_processing, and a host that offers no extension at all.
#pragma once

#include "clap/clap_abi.h"
#include "clap/editor_host.h"
#include "effect/bypass_render.h"
#include "effect/grain_shift_core.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace grain_shift_clap {

inline constexpr const char* kPluginId = "com.kelvaro.veltrana";
inline constexpr clap_id kBypassId = kNumParameters;
inline constexpr std::uint32_t kNumClapParameters = kNumParameters + 1;

inline bool isEffectParameter(clap_id id) { return id < static_cast<clap_id>(kNumParameters); }
inline bool isKnownParameter(clap_id id) { return id < kNumClapParameters; }

const clap_plugin_descriptor& descriptor();

// The host's extensions, asked for once in init; each null when the host does not offer it
// or leaves one of its functions null.
struct HostServices {
    const clap_host_log* log = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_params* params = nullptr;
    const clap_host_tail* tail = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* descriptors = nullptr;
    const clap_host_gui* gui = nullptr;
};

// What the editor has yet to tell the host about one parameter: a gesture begun, a value
// (the latest only: a host that collects late needs no more), a gesture ended. Written on
// the main thread, taken whole by whichever of process and flush runs next, so nothing is
// ever lost or told twice and a host list that is full only delays the rest.
struct PendingEdit {
    enum Bits : std::uint32_t { begun = 1, valued = 2, ended = 4 };
    std::atomic<std::uint32_t> bits{0};
    std::atomic<double> value{0.0};  // plain
};

class GrainShiftClap {
public:
    // Calls nothing of the host's: that waits for init.
    explicit GrainShiftClap(const clap_host* host);
    ~GrainShiftClap();
    GrainShiftClap(const GrainShiftClap&) = delete;
    GrainShiftClap& operator=(const GrainShiftClap&) = delete;

    const clap_plugin* plugin() const { return &object; }
    static GrainShiftClap& of(const clap_plugin* plugin) { return *static_cast<GrainShiftClap*>(plugin->plugin_data); }

    // Main thread.
    bool init();
    bool activate(double sampleRate);
    void deactivate();
    // Audio thread.
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process& process);
    // Any thread.
    const void* extension(const char* id) const;

    // Parameters; main thread (flush: the audio thread while active).
    bool describeParameter(std::uint32_t index, clap_param_info& info) const;
    bool parameterValue(clap_id id, double& value) const;
    bool valueText(clap_id id, double value, char* text, std::uint32_t size) const;
    bool textValue(clap_id id, const char* text, double& value) const;
    void flush(const clap_input_events* in, const clap_output_events* out);

    // State; main thread.
    bool save(const clap_ostream& stream);
    bool load(const clap_istream& stream);

    // Main thread (or audio): frames after which the sound has died away.
    std::uint32_t tailFrames() const;

    // For the editor; main thread.
    GrainShiftCore& getCore() { return core; }
    const HostServices& services() const { return hostServices; }
    const clap_host* host() const { return hostObject; }
    // The editor while the host has one created (gui.create to gui.destroy).
    EditorHostPointer& editor() { return editorHost; }
    // The user's gestures: applied to the core at once, told to the host as events at the
    // next process or flush (asked for when the host is not processing).
    void beginEdit(std::int32_t index);
    void performEdit(std::int32_t index, float normalised);
    void endEdit(std::int32_t index);

    // Diagnostics through the host's log, when it offers one; never from the audio thread.
    void log(clap_log_severity severity, const char* message) const;
    // Main thread (as the host says, when it offers a thread check): a call the host should
    // make there that came on another thread is logged, never refused (Qtractor's export
    // and its latency probe run on threads that its check misnames).
    void expectMainThread(const char* call) const;

private:
    // The thread the host sends values on: one value from the host.
    void applyValue(clap_id id, double value);
    void render(const clap_process& process, std::int32_t from, std::int32_t to);
    // Audio thread or a flush: the editor's edits, as far as the host's list takes them.
    void emitEditorEvents(const clap_output_events* out);
    bool tellHost(const clap_output_events* out, std::uint32_t bit, clap_id id, double value);
    void askForFlush();
    void reportTailChange();

    clap_plugin object{};
    const clap_host* hostObject;
    HostServices hostServices;

    // Written by start/stop_processing and deactivate, read on the main thread (whether an
    // editor's change needs a flush asked for).
    std::atomic<bool> processing{false};
    // Written by process, a flush and a state load; read by process and get_value.
    std::atomic<bool> bypassed{false};
    // Audio thread: the tail as last reported to the host.
    std::uint32_t reportedTail = 0;

    // The editor's edits not yet told, per parameter index (see PendingEdit).
    PendingEdit pendingEdits[kNumParameters];

    // Audio thread, but for activate and reset with processing stopped.
    BypassRender output;

    EditorHostPointer editorHost;  // main thread
    GrainShiftCore core;
};

}  // namespace grain_shift_clap
