#include "clap/grain_shift_clap.h"

#include "clap/editor_host.h"
#include "effect/block_splitter.h"
#include "effect/core_state.h"
#include "effect/parameter_text.h"
#include "effect/state_codec.h"
#include "effect/text_copy.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace grain_shift_clap {

namespace {

template <typename Extension>
const Extension* hostExtension(const clap_host* host, const char* id)
{
    if (!host || !host->get_extension)
        return nullptr;
    return static_cast<const Extension*>(host->get_extension(host, id));
}

// An extension counts only with every function we call in it.
template <typename Extension, typename... Functions>
const Extension* usable(const Extension* extension, Functions Extension::*... functions)
{
    return extension && ((extension->*functions != nullptr) && ...) ? extension : nullptr;
}

// The two channel pointers of the first 32-bit port, or false.
bool stereoChannels(const clap_audio_buffer* buffers, std::uint32_t count, float*& left, float*& right)
{
    if (!buffers || count < 1 || buffers[0].channel_count < 2 || !buffers[0].data32)
        return false;
    left = buffers[0].data32[0];
    right = buffers[0].data32[1];
    return left && right;
}

// A core-space parameter value as a change point; false for every other event (other
// spaces may reuse the core's type numbers, and an event shorter than its type is no value).
// The voice fields are ignored: the effect has no voices of its own to address (Qtractor
// sends note 0 and port 0 where others send -1).
bool asChangePoint(const clap_event_header* header, ChangePoint& point)
{
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
        header->size < sizeof(clap_event_param_value))
        return false;
    const auto& event = *reinterpret_cast<const clap_event_param_value*>(header);
    point.frame = static_cast<std::int32_t>(std::min<std::uint32_t>(header->time, INT32_MAX));
    point.id = event.param_id;
    point.value = event.value;
    return true;
}

// The parameter values of a host's list in its order (sorted by time, as hosts must send).
class EventPoints {
public:
    explicit EventPoints(const clap_input_events* list)
        : list(list), count(list && list->size && list->get ? list->size(list) : 0)
    {
    }
    bool operator()(ChangePoint& point)
    {
        while (next < count)
            if (asChangePoint(list->get(list, next++), point))
                return true;
        return false;
    }

private:
    const clap_input_events* list;
    std::uint32_t count;
    std::uint32_t next = 0;
};

const char* bypassText(double plain) { return plain >= 0.5 ? "On" : "Off"; }

// "on" or "off" in any case, or a number (0 off, from 0.5 on).
bool bypassFromText(const char* text, double& plain)
{
    std::string typed;
    for (const char* c = text; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            typed += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    double number = 0.0;
    if (typed == "on" || typed == "off")
        number = typed == "on" ? 1.0 : 0.0;
    else if (const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
             error != std::errc() || end != typed.data() + typed.size() || !std::isfinite(number))
        return false;
    plain = number >= 0.5 ? 1.0 : 0.0;
    return true;
}

// --- the plug-in's function table -----------------------------------------------------------

bool CLAP_ABI pluginInit(const clap_plugin* plugin) { return GrainShiftClap::of(plugin).init(); }
void CLAP_ABI pluginDestroy(const clap_plugin* plugin) { delete &GrainShiftClap::of(plugin); }
bool CLAP_ABI pluginActivate(const clap_plugin* plugin, double sampleRate, std::uint32_t, std::uint32_t)
{
    return GrainShiftClap::of(plugin).activate(sampleRate);
}
void CLAP_ABI pluginDeactivate(const clap_plugin* plugin) { GrainShiftClap::of(plugin).deactivate(); }
bool CLAP_ABI pluginStartProcessing(const clap_plugin* plugin) { return GrainShiftClap::of(plugin).startProcessing(); }
void CLAP_ABI pluginStopProcessing(const clap_plugin* plugin) { GrainShiftClap::of(plugin).stopProcessing(); }
void CLAP_ABI pluginReset(const clap_plugin* plugin) { GrainShiftClap::of(plugin).reset(); }
std::int32_t CLAP_ABI pluginProcess(const clap_plugin* plugin, const clap_process* process)
{
    return process ? GrainShiftClap::of(plugin).process(*process) : CLAP_PROCESS_ERROR;
}
const void* CLAP_ABI pluginExtension(const clap_plugin* plugin, const char* id)
{
    return id ? GrainShiftClap::of(plugin).extension(id) : nullptr;
}
// Nothing is ever asked for (Qtractor never answers the request anyway).
void CLAP_ABI pluginOnMainThread(const clap_plugin*) {}

// --- extensions -----------------------------------------------------------------------------

// One stereo main port each way, ID 0 both, each the other's in-place pair.
constexpr clap_id kMainPortId = 0;

std::uint32_t CLAP_ABI portCount(const clap_plugin*, bool) { return 1; }
bool CLAP_ABI portInfo(const clap_plugin*, std::uint32_t index, bool isInput, clap_audio_port_info* info)
{
    if (index != 0 || !info)
        return false;
    *info = {};
    info->id = kMainPortId;
    copyText(info->name, isInput ? "Stereo in" : "Stereo out", sizeof info->name);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = kMainPortId;
    return true;
}
constexpr clap_plugin_audio_ports kAudioPorts = {portCount, portInfo};

std::uint32_t CLAP_ABI paramCount(const clap_plugin*) { return kNumClapParameters; }
bool CLAP_ABI paramInfo(const clap_plugin* plugin, std::uint32_t index, clap_param_info* info)
{
    return info && GrainShiftClap::of(plugin).describeParameter(index, *info);
}
bool CLAP_ABI paramValue(const clap_plugin* plugin, clap_id id, double* value)
{
    return value && GrainShiftClap::of(plugin).parameterValue(id, *value);
}
bool CLAP_ABI paramValueToText(const clap_plugin* plugin, clap_id id, double value, char* text, std::uint32_t size)
{
    return text && size > 0 && GrainShiftClap::of(plugin).valueText(id, value, text, size);
}
bool CLAP_ABI paramTextToValue(const clap_plugin* plugin, clap_id id, const char* text, double* value)
{
    return text && value && GrainShiftClap::of(plugin).textValue(id, text, *value);
}
void CLAP_ABI paramFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out)
{
    GrainShiftClap::of(plugin).flush(in, out);
}
constexpr clap_plugin_params kParams = {paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue,
                                        paramFlush};

bool CLAP_ABI stateSave(const clap_plugin* plugin, const clap_ostream* stream)
{
    return stream && stream->write && GrainShiftClap::of(plugin).save(*stream);
}
bool CLAP_ABI stateLoad(const clap_plugin* plugin, const clap_istream* stream)
{
    return stream && stream->read && GrainShiftClap::of(plugin).load(*stream);
}
constexpr clap_plugin_state kState = {stateSave, stateLoad};

std::uint32_t CLAP_ABI latencyFrames(const clap_plugin*) { return 0; }
constexpr clap_plugin_latency kLatency = {latencyFrames};

std::uint32_t CLAP_ABI tailFrames(const clap_plugin* plugin) { return GrainShiftClap::of(plugin).tailFrames(); }
constexpr clap_plugin_tail kTail = {tailFrames};

// Offline rendering changes nothing: the same sound, and no real-time requirement of ours.
bool CLAP_ABI renderHardRealtime(const clap_plugin*) { return false; }
bool CLAP_ABI renderSet(const clap_plugin*, std::int32_t mode)
{
    return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
}
constexpr clap_plugin_render kRender = {renderHardRealtime, renderSet};

}  // namespace

GrainShiftClap::GrainShiftClap(const clap_host* host) : hostObject(host)
{
    object.desc = &descriptor();
    object.plugin_data = this;
    object.init = pluginInit;
    object.destroy = pluginDestroy;
    object.activate = pluginActivate;
    object.deactivate = pluginDeactivate;
    object.start_processing = pluginStartProcessing;
    object.stop_processing = pluginStopProcessing;
    object.reset = pluginReset;
    object.process = pluginProcess;
    object.get_extension = pluginExtension;
    object.on_main_thread = pluginOnMainThread;
}

// Safe from every state: Qtractor destroys after a deactivate that came while processing.
GrainShiftClap::~GrainShiftClap() { editorHost.reset(); }

// The host's extensions are asked for here, not at creation: a host may not be called before.
bool GrainShiftClap::init()
{
    HostServices& s = hostServices;
    s.log = usable(hostExtension<clap_host_log>(hostObject, CLAP_EXT_LOG), &clap_host_log::log);
    s.threadCheck = usable(hostExtension<clap_host_thread_check>(hostObject, CLAP_EXT_THREAD_CHECK),
                           &clap_host_thread_check::is_main_thread, &clap_host_thread_check::is_audio_thread);
    s.params = usable(hostExtension<clap_host_params>(hostObject, CLAP_EXT_PARAMS), &clap_host_params::rescan,
                      &clap_host_params::request_flush);
    s.tail = usable(hostExtension<clap_host_tail>(hostObject, CLAP_EXT_TAIL), &clap_host_tail::changed);
    s.timers = usable(hostExtension<clap_host_timer_support>(hostObject, CLAP_EXT_TIMER_SUPPORT),
                      &clap_host_timer_support::register_timer, &clap_host_timer_support::unregister_timer);
    s.descriptors = usable(hostExtension<clap_host_posix_fd_support>(hostObject, CLAP_EXT_POSIX_FD_SUPPORT),
                           &clap_host_posix_fd_support::register_fd, &clap_host_posix_fd_support::unregister_fd);
    s.gui = usable(hostExtension<clap_host_gui>(hostObject, CLAP_EXT_GUI), &clap_host_gui::request_resize);
    return true;
}

bool GrainShiftClap::activate(double sampleRate)
{
    expectMainThread("activate");
    if (!(sampleRate > 0.0 && std::isfinite(sampleRate)))
        return false;
    core.setSampleRate(sampleRate);
    output.setSampleRate(sampleRate);
    output.setBypassed(bypassed.load());
    output.finish();
    reportedTail = tailFrames();
    return true;
}

// Qtractor deactivates with processing still on: that ends it here too.
void GrainShiftClap::deactivate()
{
    processing.store(false);
    core.suspend();
}

bool GrainShiftClap::startProcessing()
{
    processing.store(true);
    return true;
}

void GrainShiftClap::stopProcessing() { processing.store(false); }

void GrainShiftClap::reset()
{
    core.suspend();
    output.setBypassed(bypassed.load());
    output.finish();
}

const void* GrainShiftClap::extension(const char* id) const
{
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0)
        return &kTail;
    if (std::strcmp(id, CLAP_EXT_RENDER) == 0)
        return &kRender;
    return editorExtension(id);
}

// --- processing -----------------------------------------------------------------------------

// Audio thread. The block is split at every event's frame: the audio before it is rendered
// with the values before it, and the event applies from its own frame on; events at or past
// the block's end apply after the audio. A call without audio is a flush: Qtractor's latency
// probe makes one from its main thread, possibly while its audio thread processes, so it
// touches nothing the audio thread keeps.
clap_process_status GrainShiftClap::process(const clap_process& p)
{
    if (p.frames_count == 0) {
        flush(p.in_events, p.out_events);
        return CLAP_PROCESS_CONTINUE;
    }
    float *outLeft = nullptr, *outRight = nullptr;
    if (!stereoChannels(p.audio_outputs, p.audio_outputs_count, outLeft, outRight))
        return CLAP_PROCESS_ERROR;
    const auto frames = static_cast<std::int32_t>(std::min<std::uint32_t>(p.frames_count, INT32_MAX));
    splitBlock(
        frames, EventPoints(p.in_events), [this](const ChangePoint& point) { applyValue(point.id, point.value); },
        [this, &p](std::int32_t from, std::int32_t to) { render(p, from, to); });
    emitEditorEvents(p.out_events);
    reportTailChange();
    return CLAP_PROCESS_CONTINUE;
}

// Any thread the host applies values on. A plain value becomes the normalised one that plays
// it (clamped into the range, whole-number parameters rounded), which the effect keeps as
// every format does: so the state, which holds normalised values, gives back exactly the
// sound it was saved with. One that is not a number is ignored.
void GrainShiftClap::applyValue(clap_id id, double value)
{
    if (!std::isfinite(value))
        return;
    if (isEffectParameter(id))
        core.setParameter(static_cast<std::int32_t>(id), toNormalised(static_cast<std::int32_t>(id), value));
    else if (id == kBypassId)
        bypassed.store(value >= 0.5);
}

// Audio thread: frames from to to of the block.
void GrainShiftClap::render(const clap_process& p, std::int32_t from, std::int32_t to)
{
    float *outLeft = nullptr, *outRight = nullptr;
    if (!stereoChannels(p.audio_outputs, p.audio_outputs_count, outLeft, outRight))
        return;
    float *inLeft = nullptr, *inRight = nullptr;
    const bool haveInput = stereoChannels(p.audio_inputs, p.audio_inputs_count, inLeft, inRight);
    output.setBypassed(bypassed.load());
    output.render(core, haveInput ? inLeft + from : nullptr, haveInput ? inRight + from : nullptr, outLeft + from,
                  outRight + from, to - from);
    p.audio_outputs[0].constant_mask = 0;
}

// A flush has no audio: every value applies at once.
void GrainShiftClap::flush(const clap_input_events* in, const clap_output_events* out)
{
    EventPoints points(in);
    for (ChangePoint point; points(point);)
        applyValue(point.id, point.value);
    emitEditorEvents(out);
}

// CLAP's endless tail is the kit's (UINT32_MAX).
std::uint32_t GrainShiftClap::tailFrames() const { return core.tailFrames(); }

// Audio thread: the host hears of a tail that changed with the feedback.
void GrainShiftClap::reportTailChange()
{
    const std::uint32_t tail = tailFrames();
    if (tail == reportedTail)
        return;
    reportedTail = tail;
    if (hostServices.tail)
        hostServices.tail->changed(hostObject);
}

// --- the editor's events --------------------------------------------------------------------

// Main thread. A gesture begun while the end of the last one is still untold goes on as that
// one, so that the host never hears an end while the user holds the control.
void GrainShiftClap::beginEdit(std::int32_t index)
{
    if (!isParameterIndex(index))
        return;
    std::atomic<std::uint32_t>& bits = pendingEdits[index].bits;
    std::uint32_t now = bits.load();
    std::uint32_t next = 0;
    do
        next = (now & PendingEdit::ended) ? now & ~PendingEdit::ended : now | PendingEdit::begun;
    while (!bits.compare_exchange_weak(now, next));
    askForFlush();
}

void GrainShiftClap::performEdit(std::int32_t index, float normalised)
{
    if (!isParameterIndex(index))
        return;
    core.setParameter(index, normalised);
    pendingEdits[index].value.store(core.physicalValue(index));
    pendingEdits[index].bits.fetch_or(PendingEdit::valued);
    askForFlush();
}

void GrainShiftClap::endEdit(std::int32_t index)
{
    if (!isParameterIndex(index))
        return;
    pendingEdits[index].bits.fetch_or(PendingEdit::ended);
    askForFlush();
}

// A host that is processing takes the events from the next block.
void GrainShiftClap::askForFlush()
{
    if (!processing.load() && hostServices.params)
        hostServices.params->request_flush(hostObject);
}

// Audio thread, or the main thread in a flush or a 0-frame call (possibly both at once:
// each edit is taken by one of them). Per parameter: begin, value, end; what the host's
// list has no room for is put back for the next call.
void GrainShiftClap::emitEditorEvents(const clap_output_events* out)
{
    if (!out || !out->try_push)
        return;
    for (std::int32_t index = 0; index < kNumParameters; ++index) {
        PendingEdit& edit = pendingEdits[index];
        std::uint32_t bits = edit.bits.exchange(0);
        const auto id = static_cast<clap_id>(index);
        for (const std::uint32_t bit : {PendingEdit::begun, PendingEdit::valued, PendingEdit::ended}) {
            if (!(bits & bit))
                continue;
            if (!tellHost(out, bit, id, edit.value.load())) {
                edit.bits.fetch_or(bits);
                return;
            }
            bits &= ~bit;
        }
    }
}

bool GrainShiftClap::tellHost(const clap_output_events* out, std::uint32_t bit, clap_id id, double value)
{
    if (bit == PendingEdit::valued) {
        clap_event_param_value event{};
        event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        return out->try_push(out, &event.header);
    }
    clap_event_param_gesture event{};
    const auto type = bit == PendingEdit::begun ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, CLAP_EVENT_IS_LIVE};
    event.param_id = id;
    return out->try_push(out, &event.header);
}

// --- parameters -----------------------------------------------------------------------------

bool GrainShiftClap::describeParameter(std::uint32_t index, clap_param_info& info) const
{
    if (!isKnownParameter(index))
        return false;
    info = {};
    info.id = index;
    info.cookie = nullptr;  // the ID is the index: nothing faster to look up
    if (isEffectParameter(index)) {
        const ParameterInfo& facts = kParameters[index];
        info.flags = CLAP_PARAM_IS_AUTOMATABLE | (facts.integer ? CLAP_PARAM_IS_STEPPED : 0u);
        copyText(info.name, facts.name, sizeof info.name);
        info.min_value = facts.minimum;
        info.max_value = facts.maximum;
        info.default_value = toPhysical(static_cast<std::int32_t>(index), facts.startValue);
    } else {
        info.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
        copyText(info.name, "Bypass", sizeof info.name);
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = 0.0;
    }
    return true;
}

bool GrainShiftClap::parameterValue(clap_id id, double& value) const
{
    if (isEffectParameter(id))
        value = core.physicalValue(static_cast<std::int32_t>(id));
    else if (id == kBypassId)
        value = bypassed.load() ? 1.0 : 0.0;
    else
        return false;
    return true;
}

// The texts the editor shows ("30.9 ms", "triangle", "7 st") for the value the effect plays.
bool GrainShiftClap::valueText(clap_id id, double value, char* text, std::uint32_t size) const
{
    const int capacity = static_cast<int>(std::min<std::uint32_t>(size, INT32_MAX));
    if (isEffectParameter(id))
        formatValueText(static_cast<std::int32_t>(id), clampPhysical(static_cast<std::int32_t>(id), value), text,
                        capacity);
    else if (id == kBypassId)
        copyText(text, bypassText(value), capacity);
    else
        return false;
    return true;
}

bool GrainShiftClap::textValue(clap_id id, const char* text, double& value) const
{
    if (isEffectParameter(id))
        return parseValueText(static_cast<std::int32_t>(id), text, value);
    if (id == kBypassId)
        return bypassFromText(text, value);
    return false;
}

// --- state ----------------------------------------------------------------------------------

// Everything the instance holds, through streams that may take fewer bytes per write than
// given (clap-validator: 23 at most).
bool GrainShiftClap::save(const clap_ostream& stream)
{
    expectMainThread("state.save");
    float current[kNumParameters];
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        current[i] = core.getParameter(i);
    return writeState([&stream](const std::uint8_t* from, std::size_t size) { return stream.write(&stream, from, size); },
                      captureState(core, core.getProgram(), current, bypassed.load()));
}

// Main thread, active or not (Qtractor loads a session's state after activate). Nothing
// changes unless the whole state is sound; then the host rereads every value.
bool GrainShiftClap::load(const clap_istream& stream)
{
    expectMainThread("state.load");
    SavedState state;
    const StateProblem problem = readState(
        [&stream](std::uint8_t* to, std::size_t size) { return stream.read(&stream, to, size); }, state);
    if (problem != StateProblem::none) {
        log(CLAP_LOG_WARNING, describe(problem));
        return false;
    }
    restoreState(core, state);
    bypassed.store(bypassedIn(state));
    if (hostServices.params)
        hostServices.params->rescan(hostObject, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

void GrainShiftClap::log(clap_log_severity severity, const char* message) const
{
    if (hostServices.log)
        hostServices.log->log(hostObject, severity, message);
}

void GrainShiftClap::expectMainThread(const char* call) const
{
    if (!hostServices.threadCheck || hostServices.threadCheck->is_main_thread(hostObject))
        return;
    char message[128];
    std::snprintf(message, sizeof message, "%s called off the main thread", call);
    log(CLAP_LOG_HOST_MISBEHAVING, message);
}

}  // namespace grain_shift_clap
