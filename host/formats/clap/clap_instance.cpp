/*
 * Hosts one CLAP plug-in: creates it from a module's factory, takes its extensions and drives it
 * through activation, processing, parameter flushes and state. The plug-in calls back through
 * tables of plain functions, which find the instance through host_data and count the request, note
 * a misuse or serve it. One thread may play both the main and the audio role, so a per-thread
 * depth counter tells which role a call runs in. Calls follow the order activate, startProcessing,
 * process, stopProcessing, deactivate, and teardown undoes whatever stage was reached.
 */
#include "host/formats/clap/clap_instance.h"

#include "host/formats/clap/clap_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace clap_hosting {

namespace {

// How deep the calling thread is inside calls of the audio role.
thread_local int audioRoleDepth = 0;

// Marks the current thread as the audio thread for one scope. It counts rather than sets a flag,
// so nested scopes work, and the destructor takes the mark away even when an exception leaves the
// scope.
class AudioRole {
public:
    AudioRole() { ++audioRoleDepth; }
    ~AudioRole() { --audioRoleDepth; }
    AudioRole(const AudioRole&) = delete;
    AudioRole& operator=(const AudioRole&) = delete;
};

[[noreturn]] void fail(const std::string& message) { throw ClapHostError(message); }

// The constructor puts its own address into host_data, and the plug-in keeps a pointer to the host
// struct, so an instance must stay where it was built.
ClapInstance& instanceOf(const clap_host* host) { return *static_cast<ClapInstance*>(host->host_data); }

// Reads a fixed-size text field that may fill its array without a terminating zero.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// --- the host's extensions ------------------------------------------------------------------

void requireMainThread(const clap_host* host, Misuse offMainThread)
{
    // Only notes the misuse; the calling function goes on and serves the request all the same.
    ClapInstance& instance = instanceOf(host);
    if (!instance.onMainThread())
        instance.noteMisuse(offMainThread);
}

// Answers no during calls of the audio role, even when they are made on the main thread itself.
bool CLAP_ABI isMainThread(const clap_host* host) { return instanceOf(host).onMainThread(); }
bool CLAP_ABI isAudioThread(const clap_host*) { return ClapInstance::inAudioRole(); }
// The extension tables are constants with static lifetime, so a plug-in may keep the pointers it
// is given.
constexpr clap_host_thread_check kThreadCheck = {isMainThread, isAudioThread};

void CLAP_ABI log(const clap_host* host, std::int32_t severity, const char* message)
{
    instanceOf(host).noteLog(severity, message);
}
constexpr clap_host_log kLog = {log};

void CLAP_ABI paramsRescan(const clap_host* host, std::uint32_t flags)
{
    requireMainThread(host, Misuse::paramsRescanOffMain);
    ClapInstance& instance = instanceOf(host);
    // One call can count twice: VALUES together with another flag raises both counters, VALUES
    // alone only the first.
    if (flags & CLAP_PARAM_RESCAN_VALUES)
        ++instance.requests().rescanValues;
    if (flags & ~static_cast<std::uint32_t>(CLAP_PARAM_RESCAN_VALUES))
        ++instance.requests().rescanOther;
    if ((flags & CLAP_PARAM_RESCAN_ALL) && instance.active())
        instance.noteMisuse(Misuse::rescanAllWhileActive);
}
void CLAP_ABI paramsClear(const clap_host* host, clap_id, std::uint32_t)
{
    requireMainThread(host, Misuse::paramsClearOffMain);
    ++instanceOf(host).requests().clear;
}
// May come from any thread but the audio one. A call from there is noted and still counted.
void CLAP_ABI paramsRequestFlush(const clap_host* host)
{
    if (ClapInstance::inAudioRole())
        instanceOf(host).noteMisuse(Misuse::flushRequestFromAudio);
    ++instanceOf(host).requests().flush;
}
constexpr clap_host_params kParams = {paramsRescan, paramsClear, paramsRequestFlush};

void CLAP_ABI markDirty(const clap_host* host)
{
    requireMainThread(host, Misuse::markDirtyOffMain);
    ++instanceOf(host).requests().markDirty;
}
constexpr clap_host_state kState = {markDirty};

// Latency may change only while the plug-in's activate is running, which the instance marks around
// that call.
void CLAP_ABI latencyChanged(const clap_host* host)
{
    ClapInstance& instance = instanceOf(host);
    if (!instance.activating())
        instance.noteMisuse(Misuse::latencyChangedOutsideActivate);
    ++instance.requests().latencyChanged;
}
constexpr clap_host_latency kLatency = {latencyChanged};

void CLAP_ABI tailChanged(const clap_host* host) { ++instanceOf(host).requests().tailChanged; }
constexpr clap_host_tail kTail = {tailChanged};

// No kind of port rescan is announced as supported, whichever flag is asked about.
bool CLAP_ABI audioPortsFlagSupported(const clap_host*, std::uint32_t) { return false; }
void CLAP_ABI audioPortsRescan(const clap_host* host, std::uint32_t)
{
    requireMainThread(host, Misuse::audioPortsRescanOffMain);
    ++instanceOf(host).requests().audioPortsRescan;
}
constexpr clap_host_audio_ports kAudioPorts = {audioPortsFlagSupported, audioPortsRescan};

// Requests are counted; a resize is granted only while the host shows the editor (snapshot,
// edit), and then taken at the host's next idle.
void CLAP_ABI guiHintsChanged(const clap_host* host) { ++instanceOf(host).requests().guiRequests; }
bool CLAP_ABI guiRequestResize(const clap_host* host, std::uint32_t width, std::uint32_t height)
{
    ClapInstance& instance = instanceOf(host);
    ++instance.requests().guiRequests;
    GuiServices& gui = instance.guiServices();
    // A refused request leaves the sizes alone. An accepted one overwrites the last, so several
    // before the next idle come down to the newest.
    if (!gui.editorShown || width == 0 || height == 0)
        return false;
    gui.askedWidth = width;
    gui.askedHeight = height;
    return true;
}
// Serves as both request_show and request_hide in the table below, and refuses both.
bool CLAP_ABI guiRequestShowOrHide(const clap_host* host)
{
    ++instanceOf(host).requests().guiRequests;
    return false;
}
void CLAP_ABI guiClosed(const clap_host* host, bool) { ++instanceOf(host).requests().guiRequests; }
constexpr clap_host_gui kGui = {guiHintsChanged, guiRequestResize, guiRequestShowOrHide, guiRequestShowOrHide,
                                guiClosed};

// Ids come from a counter that only goes up, so the id of a removed timer does not return to mean
// another one.
bool CLAP_ABI registerTimer(const clap_host* host, std::uint32_t periodMs, clap_id* id)
{
    requireMainThread(host, Misuse::timerOffMain);
    if (!id)
        return false;
    ClapInstance& instance = instanceOf(host);
    // Unlike the request counters, this one falls again in unregisterTimer and so tells how many
    // timers are registered now.
    ++instance.requests().timers;
    GuiServices& gui = instance.guiServices();
    *id = gui.nextTimer++;
    gui.timers.push_back({*id, periodMs});
    return true;
}
bool CLAP_ABI unregisterTimer(const clap_host* host, clap_id id)
{
    requireMainThread(host, Misuse::timerOffMain);
    ClapInstance& instance = instanceOf(host);
    auto& timers = instance.guiServices().timers;
    const auto found = std::find_if(timers.begin(), timers.end(), [id](const GuiServices::Timer& t) { return t.id == id; });
    // An unknown id, or one already removed, is refused and leaves the count unchanged.
    if (found == timers.end())
        return false;
    timers.erase(found);
    --instance.requests().timers;
    return true;
}
constexpr clap_host_timer_support kTimers = {registerTimer, unregisterTimer};

// The pointer leads into the vector and holds only until a descriptor is added or removed.
GuiServices::Descriptor* findFd(const clap_host* host, int fd)
{
    for (GuiServices::Descriptor& d : instanceOf(host).guiServices().fds)
        if (d.fd == fd)
            return &d;
    return nullptr;
}
bool CLAP_ABI registerFd(const clap_host* host, int fd, std::uint32_t flags)
{
    requireMainThread(host, Misuse::fdOffMain);
    // Each descriptor is listed at most once. Registering it again fails, and its flags are
    // changed through modifyFd instead.
    if (fd < 0 || findFd(host, fd))
        return false;
    ++instanceOf(host).requests().fds;
    instanceOf(host).guiServices().fds.push_back({fd, flags});
    return true;
}
bool CLAP_ABI modifyFd(const clap_host* host, int fd, std::uint32_t flags)
{
    requireMainThread(host, Misuse::fdOffMain);
    GuiServices::Descriptor* d = findFd(host, fd);
    if (!d)
        return false;
    d->flags = flags;
    return true;
}
bool CLAP_ABI unregisterFd(const clap_host* host, int fd)
{
    requireMainThread(host, Misuse::fdOffMain);
    auto& fds = instanceOf(host).guiServices().fds;
    const auto found = std::find_if(fds.begin(), fds.end(), [fd](const GuiServices::Descriptor& d) { return d.fd == fd; });
    if (found == fds.end())
        return false;
    fds.erase(found);
    --instanceOf(host).requests().fds;
    return true;
}
constexpr clap_host_posix_fd_support kFds = {registerFd, modifyFd, unregisterFd};

const void* CLAP_ABI hostExtension(const clap_host* host, const char* id)
{
    return instanceOf(host).hostExtension(id);
}

// Shared by the three request calls. A request made while create_plugin is still running is noted
// as misuse under the call's name, yet counted like the others.
void noteRequest(const clap_host* host, std::atomic<int>& counter, const char* call)
{
    ClapInstance& instance = instanceOf(host);
    if (instance.creating())
        instance.noteMisuse(std::string(call) + " called inside create_plugin (before init)");
    ++counter;
}
void CLAP_ABI requestRestart(const clap_host* host) { noteRequest(host, instanceOf(host).requests().restart, "request_restart"); }
void CLAP_ABI requestProcess(const clap_host* host) { noteRequest(host, instanceOf(host).requests().process, "request_process"); }
void CLAP_ABI requestCallback(const clap_host* host)
{
    noteRequest(host, instanceOf(host).requests().callback, "request_callback");
}

// --- state streams --------------------------------------------------------------------------

struct WriteTarget {
    // The ctx of this stream points back at the struct holding it, so the struct must not be
    // copied or moved once that is set.
    clap_ostream stream;
    std::vector<std::uint8_t> bytes;
    // The most bytes taken per call, or 0 for no limit.
    std::size_t piece;
    ClapInstance* instance;
};

// Takes at most one piece and returns how much that was. With a piece of 256 and a write of 1000
// it returns 256, and the plug-in has to come back with the other 744.
std::int64_t CLAP_ABI writeStream(const clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto* target = static_cast<WriteTarget*>(stream->ctx);
    // A null buffer is accepted as long as it comes with a size of 0.
    if (!buffer && size > 0) {
        target->instance->noteMisuse("state.save wrote from a null buffer");
        return -1;
    }
    const std::uint64_t taken = target->piece > 0 ? std::min<std::uint64_t>(size, target->piece) : size;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    target->bytes.insert(target->bytes.end(), bytes, bytes + taken);
    return static_cast<std::int64_t>(taken);
}

struct ReadSource {
    clap_istream stream;
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
    std::size_t piece;
    ClapInstance* instance;
};

// Hands out at most one piece from the current position and moves on by as much. A return of 0
// tells the plug-in that the data has ended.
std::int64_t CLAP_ABI readStream(const clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto* source = static_cast<ReadSource*>(stream->ctx);
    if (!buffer && size > 0) {
        source->instance->noteMisuse("state.load read into a null buffer");
        return -1;
    }
    // The position never passes the end, because each read is cut to what is left, so this
    // subtraction cannot wrap round.
    std::uint64_t taken = std::min<std::uint64_t>(size, source->bytes->size() - source->position);
    if (source->piece > 0)
        taken = std::min<std::uint64_t>(taken, source->piece);
    if (taken == 0)
        return 0;
    std::memcpy(buffer, source->bytes->data() + source->position, static_cast<std::size_t>(taken));
    source->position += static_cast<std::size_t>(taken);
    return static_cast<std::int64_t>(taken);
}

}  // namespace

// --- event lists ------------------------------------------------------------------------------

InputEvents::InputEvents() : events{this, countOf, eventAt} {}

// Builds a parameter change for the whole plug-in: -1 for note, port, channel and key means that
// it is aimed at none in particular.
void InputEvents::addValue(std::uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value event{};
    // The size is that of the whole event, not of the header, since addRaw copies by it.
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.cookie = cookie;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw(event.header);
}

// Takes a header that begins a larger event and copies event.size bytes from its address, so all
// of them must be readable there. The list stays sorted by time, whatever order events are added
// in.
void InputEvents::addRaw(const clap_event_header& event)
{
    const std::size_t offset = storage.size();
    // Storage grows in units of 8 bytes, which keeps each event aligned: one of 20 bytes takes (20
    // + 7) / 8 = 3 units.
    storage.resize(offset + (event.size + 7) / 8);
    std::memcpy(storage.data() + offset, &event, event.size);
    // Inserts after events of equal time, so these keep the order in which they were added. The
    // list holds offsets rather than pointers because growing the storage may move it.
    const auto place = std::upper_bound(order.begin(), order.end(), event.time,
                                        [this](std::uint32_t time, std::size_t e) { return time < at(e)->time; });
    order.insert(place, offset);
}

void InputEvents::clear()
{
    storage.clear();
    order.clear();
}

std::uint32_t CLAP_ABI InputEvents::countOf(const clap_input_events* list)
{
    return static_cast<std::uint32_t>(static_cast<const InputEvents*>(list->ctx)->order.size());
}

const clap_event_header* CLAP_ABI InputEvents::eventAt(const clap_input_events* list, std::uint32_t index)
{
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    // An index past the end gives null. The pointer returned holds until events are next added or
    // cleared.
    return index < self->order.size() ? self->at(self->order[index]) : nullptr;
}

OutputEvents::OutputEvents(std::size_t room) : events{this, tryPush}, capacity(room)
{
    // Room is set aside once. As tryPush refuses events beyond the capacity, adding one does not
    // make this vector grow during processing.
    pushed.reserve(room);
    problems.reserve(16);
}

// Must come before each process or flush call. It drops the last call's events but keeps the
// problems, which gather until clear. A frame count of 0 stands for a flush.
void OutputEvents::startCall(std::uint32_t frames)
{
    pushed.clear();
    callFrames = frames;
    lastTime = 0;
}

void OutputEvents::clear()
{
    pushed.clear();
    problems.clear();
}

// Returns false only for a null event or a full list. A faulty event is still accepted and its
// fault noted, at most 16 of them.
bool CLAP_ABI OutputEvents::tryPush(const clap_output_events* list, const clap_event_header* event)
{
    auto* self = static_cast<OutputEvents*>(list->ctx);
    if (!event || self->pushed.size() >= self->capacity)
        return false;
    auto fault = [self](const char* what) {
        if (self->problems.size() < 16)
            self->problems.emplace_back(what);
    };
    // Equal times are in order. The latest time counts even after a step back, so times 10, 5, 7
    // give one fault, at 5.
    if (event->time < self->lastTime)
        fault("an output event out of time order");
    // In a block of 512 frames, 511 is the last valid time. In a flush there is no block, and only
    // time 0 is valid.
    if (self->callFrames > 0 ? event->time >= self->callFrames : event->time > 0)
        fault("an output event timed beyond the block");
    self->lastTime = event->time;
    // Type numbers have their meaning only within their own space, so an event from another space
    // is accepted without being read.
    if (event->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return true;
    if (event->type == CLAP_EVENT_TRANSPORT) {
        fault("a transport event pushed to the host");
        return true;
    }
    // The size is checked before the cast, so a short event is not read beyond its end. Core
    // events of other kinds are accepted but not kept.
    if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value)) {
        const auto* value = reinterpret_cast<const clap_event_param_value*>(event);
        self->pushed.push_back({event->type, value->param_id, value->value, event->time});
    } else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               event->size >= sizeof(clap_event_param_gesture)) {
        const auto* gesture = reinterpret_cast<const clap_event_param_gesture*>(event);
        self->pushed.push_back({event->type, gesture->param_id, 0.0, event->time});
    }
    return true;
}

// --- the instance ---------------------------------------------------------------------------

ClapInstance::ClapInstance(const ClapModule& module, const std::string& hostName, const std::string& pluginId)
    : host{CLAP_VERSION, this, nullptr, "Kelvaro", "", "1.0", clap_hosting::hostExtension, requestRestart,
           requestProcess, requestCallback},
      mainThread(std::this_thread::get_id())
{
    // The host struct holds a bare pointer to its name, so the text is kept in a member that lives
    // as long as the struct.
    hostNameText = hostName;
    host.name = hostNameText.c_str();
    const clap_plugin_factory* factory = module.factory();
    if (!factory)
        fail("the module is not initialised");
    const std::uint32_t count = factory->get_plugin_count(factory);
    // Stops at the first match. An empty id matches any descriptor that has an id, and so picks
    // the first such plug-in.
    for (std::uint32_t i = 0; i < count && !pluginDescriptor; ++i) {
        const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
        if (d && d->id && (pluginId.empty() || pluginId == d->id))
            pluginDescriptor = d;
    }
    if (!pluginDescriptor)
        fail(pluginId.empty() ? "the factory describes no plug-in" : "the factory describes no plug-in " + pluginId);

    // While this is set, requests to the host and questions about its extensions are noted as
    // misuse, since a plug-in may turn to the host only from init on.
    insideCreate = true;
    pluginPointer = factory->create_plugin(factory, &host, pluginDescriptor->id);
    insideCreate = false;
    if (!pluginPointer)
        fail(std::string("the factory creates no plug-in ") + pluginDescriptor->id);
    // Every function of the plug-in is checked before init, so the methods below can call them
    // without testing.
    const std::pair<const void*, const char*> required[] = {
        {reinterpret_cast<const void*>(pluginPointer->init), "init"},
        {reinterpret_cast<const void*>(pluginPointer->destroy), "destroy"},
        {reinterpret_cast<const void*>(pluginPointer->activate), "activate"},
        {reinterpret_cast<const void*>(pluginPointer->deactivate), "deactivate"},
        {reinterpret_cast<const void*>(pluginPointer->start_processing), "start_processing"},
        {reinterpret_cast<const void*>(pluginPointer->stop_processing), "stop_processing"},
        {reinterpret_cast<const void*>(pluginPointer->reset), "reset"},
        {reinterpret_cast<const void*>(pluginPointer->process), "process"},
        {reinterpret_cast<const void*>(pluginPointer->get_extension), "get_extension"},
        {reinterpret_cast<const void*>(pluginPointer->on_main_thread), "on_main_thread"},
    };
    for (const auto& [function, name] : required) {
        if (!function) {
            const std::string message = std::string("the plug-in's ") + name + " is a null pointer";
            // The destructor does not run for an object whose constructor throws, so the plug-in
            // is destroyed here, provided destroy is not the missing function.
            if (pluginPointer->destroy)
                pluginPointer->destroy(pluginPointer);
            pluginPointer = nullptr;
            fail(message);
        }
    }
    // A plug-in that refuses init still has to be destroyed.
    if (!pluginPointer->init(pluginPointer)) {
        pluginPointer->destroy(pluginPointer);
        pluginPointer = nullptr;
        fail("the plug-in's init refused");
    }
    initialised = true;
    // takeExtensions throws on a broken table, and by then the plug-in is initialised and needs
    // the full teardown.
    try {
        takeExtensions();
    } catch (...) {
        teardown();
        throw;
    }
}

ClapInstance::~ClapInstance() { teardown(); }

// Goes back from whatever stage was reached: stop processing, deactivate, destroy. The null
// pointer left at the end makes a second call do nothing.
void ClapInstance::teardown()
{
    if (!pluginPointer)
        return;
    if (isProcessing)
        stopProcessing();
    if (isActive)
        deactivate();
    pluginPointer->destroy(pluginPointer);
    pluginPointer = nullptr;
}

const void* ClapInstance::extension(const char* id) const { return pluginPointer->get_extension(pluginPointer, id); }

// An extension the plug-in lacks stays null, and the methods that need it fail or return a neutral
// value. A params, state or audio-ports table with a null entry is an error at once.
void ClapInstance::takeExtensions()
{
    paramsExtension = static_cast<const clap_plugin_params*>(extension(CLAP_EXT_PARAMS));
    audioPortsExtension = static_cast<const clap_plugin_audio_ports*>(extension(CLAP_EXT_AUDIO_PORTS));
    stateExtension = static_cast<const clap_plugin_state*>(extension(CLAP_EXT_STATE));
    latencyExtension = static_cast<const clap_plugin_latency*>(extension(CLAP_EXT_LATENCY));
    tailExtension = static_cast<const clap_plugin_tail*>(extension(CLAP_EXT_TAIL));
    if (paramsExtension && (!paramsExtension->count || !paramsExtension->get_info || !paramsExtension->get_value ||
                            !paramsExtension->value_to_text || !paramsExtension->text_to_value || !paramsExtension->flush))
        fail("the params extension has a null function pointer");
    if (stateExtension && (!stateExtension->save || !stateExtension->load))
        fail("the state extension has a null function pointer");
    if (!audioPortsExtension)
        return;
    if (!audioPortsExtension->count || !audioPortsExtension->get)
        fail("the audio-ports extension has a null function pointer");
    // Port 0 of each direction is the main port. Input ports of 2 and 1 channels give
    // inputPortChannels {2, 1} and channelsIn 2; a direction without ports gives 0.
    for (bool input : {true, false}) {
        const std::uint32_t ports = audioPortsExtension->count(pluginPointer, input);
        std::vector<std::uint32_t>& channels = input ? inputPortChannels : outputPortChannels;
        for (std::uint32_t i = 0; i < ports; ++i) {
            clap_audio_port_info info{};
            if (!audioPortsExtension->get(pluginPointer, i, input, &info))
                fail(std::string("audio-ports.get refused ") + (input ? "input" : "output") + " port " +
                     std::to_string(i));
            channels.push_back(info.channel_count);
        }
        (input ? channelsIn : channelsOut) = channels.empty() ? 0 : static_cast<int>(channels[0]);
    }
}

std::uint32_t ClapInstance::parameterCount() const
{
    return paramsExtension ? paramsExtension->count(pluginPointer) : 0;
}

// Throws when the plug-in refuses the index or has no params extension, so the caller gets a
// filled struct or none.
clap_param_info ClapInstance::parameterInfo(std::uint32_t index) const
{
    clap_param_info info{};
    if (!paramsExtension || !paramsExtension->get_info(pluginPointer, index, &info))
        fail("params.get_info(" + std::to_string(index) + ") failed");
    return info;
}

// Returns NaN when there is no answer. NaN is unequal even to itself, so test for it with
// std::isnan.
double ClapInstance::value(clap_id id) const
{
    double v = 0.0;
    if (!paramsExtension || !paramsExtension->get_value(pluginPointer, id, &v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Returns an empty string when the plug-in cannot turn the value into text.
std::string ClapInstance::valueText(clap_id id, double v) const
{
    char text[256] = {};
    if (!paramsExtension || !paramsExtension->value_to_text(pluginPointer, id, v, text, sizeof text))
        return {};
    return fieldText(text, sizeof text);
}

// Lays out the audio buffers and then activates the plug-in, first deactivating it if it was
// active. The scratch buffers hold maxFrames samples, so later blocks must not be longer.
void ClapInstance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    if (isActive)
        deactivate();
    // Channels of every port beyond the main ones get silent buffers of their own.
    auto prepare = [maxFrames](const std::vector<std::uint32_t>& ports, std::vector<std::vector<float>>& scratch,
                               std::vector<float*>& table, std::vector<clap_audio_buffer>& buffers) {
        std::size_t channels = 0;
        for (std::uint32_t c : ports)
            channels += c;
        scratch.assign(channels, std::vector<float>(maxFrames, 0.0f));
        // The table gets its full size before pointers into it are handed out, as growing it later
        // would leave data32 dangling.
        table.assign(channels, nullptr);
        buffers.assign(ports.size(), clap_audio_buffer{});
        std::size_t next = 0;
        for (std::size_t p = 0; p < ports.size(); ++p) {
            // Each port points at its own stretch of one flat table. With ports of 2 and 1
            // channels, port 0 starts at entry 0 and port 1 at entry 2.
            buffers[p].data32 = table.data() + next;
            buffers[p].channel_count = ports[p];
            for (std::uint32_t c = 0; c < ports[p]; ++c, ++next)
                table[next] = scratch[next].data();
        }
    };
    prepare(inputPortChannels, inputScratch, inputTable, inputBuffers);
    prepare(outputPortChannels, outputScratch, outputTable, outputBuffers);
    // Only between these two lines is a latency change reported by the plug-in in order.
    insideActivate = true;
    const bool accepted = pluginPointer->activate(pluginPointer, sampleRate, minFrames, maxFrames);
    insideActivate = false;
    // A refusal leaves the instance inactive, so teardown will not call deactivate for it.
    if (!accepted)
        fail("activate(" + std::to_string(sampleRate) + ", " + std::to_string(minFrames) + ", " +
             std::to_string(maxFrames) + ") refused");
    isActive = true;
    steadyTime = 0;
}

void ClapInstance::deactivate()
{
    if (!isActive)
        return;
    if (isProcessing)
        stopProcessing();
    pluginPointer->deactivate(pluginPointer);
    isActive = false;
}

// Unlike deactivate, this leaves out stop_processing. Clearing isProcessing as well keeps a later
// stopProcessing or teardown from calling it on an inactive plug-in.
void ClapInstance::deactivateWhileProcessing()
{
    if (!isActive)
        return;
    pluginPointer->deactivate(pluginPointer);
    isActive = false;
    isProcessing = false;
}

// Does nothing when already started and throws when not active. The state changes only after the
// plug-in has agreed.
void ClapInstance::startProcessing()
{
    if (isProcessing)
        return;
    if (!isActive)
        fail("start_processing before activate");
    AudioRole role;
    if (!pluginPointer->start_processing(pluginPointer))
        fail("start_processing refused");
    isProcessing = true;
}

void ClapInstance::stopProcessing()
{
    if (!isProcessing)
        return;
    AudioRole role;
    pluginPointer->stop_processing(pluginPointer);
    isProcessing = false;
}

// Does nothing while inactive, as CLAP allows reset only on an active plug-in.
void ClapInstance::reset()
{
    if (!isActive)
        return;
    AudioRole role;
    pluginPointer->reset(pluginPointer);
}

// Runs one block and returns the plug-in's status unchanged. The caller supplies channelsIn input
// and channelsOut output pointers, each good for the given number of frames.
std::int32_t ClapInstance::process(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                                   const InputEvents& events, const clap_event_transport* transport)
{
    if (!isActive)
        fail("process before activate");
    AudioRole role;
    // The main ports take the caller's channels; every other port keeps its silent scratch.
    for (int c = 0; c < channelsIn; ++c)
        inputTable[static_cast<std::size_t>(c)] = const_cast<float*>(inputs[c]);
    for (int c = 0; c < channelsOut; ++c)
        outputTable[static_cast<std::size_t>(c)] = outputs[c];
    // The mask is the plug-in's to set on outputs, so what it left from the last block has to be
    // cleared.
    for (clap_audio_buffer& buffer : outputBuffers)
        buffer.constant_mask = 0;
    clap_process call{};
    call.steady_time = steadyTime;
    call.frames_count = frames;
    call.transport = transport;
    call.audio_inputs = inputBuffers.empty() ? nullptr : inputBuffers.data();
    call.audio_outputs = outputBuffers.empty() ? nullptr : outputBuffers.data();
    call.audio_inputs_count = static_cast<std::uint32_t>(inputBuffers.size());
    call.audio_outputs_count = static_cast<std::uint32_t>(outputBuffers.size());
    call.in_events = events.list();
    call.out_events = pushed.list();
    // Empties the output list and sets the block length that tryPush checks times against, so it
    // has to come before the call.
    pushed.startCall(frames);
    const std::int32_t status = pluginPointer->process(pluginPointer, &call);
    // Counts frames since activation: blocks of 512 start at 0, 512, 1024 and so on.
    steadyTime += frames;
    return status;
}

// Passes parameter events outside a block. The plug-in's answers land in the same output list that
// process uses.
void ClapInstance::flush(const InputEvents& events)
{
    if (!paramsExtension)
        return;
    pushed.startCall(0);
    // CLAP puts flush on the audio thread while the plug-in is active and on the main thread
    // otherwise, so the role is taken only in the first case.
    if (isActive) {
        AudioRole role;
        paramsExtension->flush(pluginPointer, events.list(), pushed.list());
    } else {
        paramsExtension->flush(pluginPointer, events.list(), pushed.list());
    }
}

// Collects what the plug-in writes, accepting at most piece bytes per call, or any amount when
// piece is 0. Throws if saving fails, so a partial state is not returned.
std::vector<std::uint8_t> ClapInstance::saveState(std::size_t piece)
{
    if (!stateExtension)
        fail("the plug-in has no state extension");
    WriteTarget target{{nullptr, writeStream}, {}, piece, this};
    // Set only now, because the context is the address of the finished struct.
    target.stream.ctx = &target;
    if (!stateExtension->save(pluginPointer, &target.stream))
        fail("state.save failed");
    return target.bytes;
}

// Feeds the bytes back in pieces of the same kind. A refusal by the plug-in is returned as false;
// only a missing state extension throws.
bool ClapInstance::loadState(const std::vector<std::uint8_t>& bytes, std::size_t piece)
{
    if (!stateExtension)
        fail("the plug-in has no state extension");
    ReadSource source{{nullptr, readStream}, &bytes, 0, piece, this};
    source.stream.ctx = &source;
    return stateExtension->load(pluginPointer, &source.stream);
}

void ClapInstance::callOnMainThread()
{
    // Taking the counter down to 0 answers all waiting requests with one call, so three requests
    // cause one on_main_thread. A request made during that call brings another round, up to ten;
    // one still waiting then is left in the counter for the next time.
    for (int round = 0; round < 10 && asked.callback.exchange(0) > 0; ++round)
        pluginPointer->on_main_thread(pluginPointer);
}

std::vector<std::string> ClapInstance::misuse() const
{
    // A text's place is the number of its Misuse value, so the two lists must keep the same order.
    static constexpr const char* kTexts[] = {
        "params.request_flush called from the audio thread",
        "latency.changed called outside activate",
        "params.rescan(ALL) while active (the interface asks for request_restart first)",
        "params.rescan called off the main thread",
        "params.clear called off the main thread",
        "state.mark_dirty called off the main thread",
        "audio-ports.rescan called off the main thread",
        "timer-support called off the main thread",
        "posix-fd-support called off the main thread",
    };
    std::lock_guard<std::mutex> guard(noteLock);
    std::vector<std::string> all = misused;
    const std::uint32_t kinds = misuseKinds.load();
    // Bit k stands for text k: a mask of 5 adds the texts at places 0 and 2.
    for (std::uint32_t k = 0; k < std::size(kTexts); ++k)
        if (kinds & (1u << k))
            all.emplace_back(kTexts[k]);
    return all;
}

void ClapInstance::clearMisuse()
{
    std::lock_guard<std::mutex> guard(noteLock);
    misused.clear();
    misuseKinds = 0;
}

// A single atomic operation without lock or allocation, fit for calls on the audio thread. Repeats
// of one kind set the same bit and are reported once.
void ClapInstance::noteMisuse(Misuse kind) { misuseKinds.fetch_or(1u << static_cast<std::uint32_t>(kind)); }

// Returns a copy made under the lock, so the caller can read it while the plug-in goes on logging.
std::vector<std::string> ClapInstance::logLines() const
{
    std::lock_guard<std::mutex> guard(noteLock);
    return logged;
}

// Needs both the thread that built the instance and no audio call in progress on it.
bool ClapInstance::onMainThread() const { return std::this_thread::get_id() == mainThread && audioRoleDepth == 0; }

bool ClapInstance::inAudioRole() { return audioRoleDepth > 0; }

// Looks the id up by its exact text and returns null for one that is not offered. A question asked
// too early is noted but answered as usual.
const void* ClapInstance::hostExtension(const char* id)
{
    if (insideCreate)
        noteMisuse(std::string("asked the host for ") + (id ? id : "(null)") + " inside create_plugin (before init)");
    if (!id)
        return nullptr;
    const std::pair<const char*, const void*> offered[] = {
        {CLAP_EXT_THREAD_CHECK, &kThreadCheck}, {CLAP_EXT_LOG, &kLog},
        {CLAP_EXT_PARAMS, &kParams},           {CLAP_EXT_STATE, &kState},
        {CLAP_EXT_LATENCY, &kLatency},         {CLAP_EXT_TAIL, &kTail},
        {CLAP_EXT_AUDIO_PORTS, &kAudioPorts},  {CLAP_EXT_GUI, &kGui},
        {CLAP_EXT_TIMER_SUPPORT, &kTimers},    {CLAP_EXT_POSIX_FD_SUPPORT, &kFds},
    };
    for (const auto& [name, table] : offered)
        if (std::strcmp(name, id) == 0)
            return table;
    return nullptr;
}

void ClapInstance::noteMisuse(const std::string& what)
{
    std::lock_guard<std::mutex> guard(noteLock);
    // Keeps each text once and at most 32 in all, so a fault repeated in every block does not fill
    // the list.
    if (misused.size() < 32 && std::find(misused.begin(), misused.end(), what) == misused.end())
        misused.push_back(what);
}

void ClapInstance::noteLog(std::int32_t severity, const char* message)
{
    static constexpr const char* kSeverities[] = {"debug",   "info",  "warning",         "error",
                                                  "fatal",   "host misbehaving", "plug-in misbehaving"};
    // The bounds are tested before the lookup because the number comes from the plug-in: 2 reads
    // "warning", while 7 or -1 reads "unknown severity".
    const char* word = severity >= 0 && severity < 7 ? kSeverities[severity] : "unknown severity";
    // Counts every message, including those past the 64 that are kept.
    ++asked.logMessages;
    std::lock_guard<std::mutex> guard(noteLock);
    if (logged.size() < 64)
        logged.push_back(std::string(word) + ": " + (message ? message : "(null)"));
}

}  // namespace clap_hosting
