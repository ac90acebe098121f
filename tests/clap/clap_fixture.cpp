/*
 * Loads the built CLAP module once, gives it a recording host and drives plug-in instances through
 * the C interface alone. The host's callbacks find their TestHost through host_data, while event
 * lists and streams find their state through ctx, so these objects must stay at one address while
 * the plug-in can reach them. An Instance goes through init, activate, start, process, stop,
 * deactivate and destroy in that order. The rendering helpers at the end cut a signal into blocks,
 * place timed values in them and run one such cycle.
 */
#include "clap_fixture.h"

#include "value_events.h"

#include "effect/parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace clap_test {

namespace {

TestHost& hostOf(const clap_host* host) { return *static_cast<TestHost*>(host->host_data); }

// --- the host's extensions -------------------------------------------------------------------

void CLAP_ABI logMessage(const clap_host* host, std::int32_t severity, const char* message)
{
    hostOf(host).logged.push_back(std::to_string(severity) + " " + (message ? message : "(null)"));
}
const clap_host_log kLog = {logMessage};

void CLAP_ABI paramsRescan(const clap_host* host, std::uint32_t flags) { hostOf(host).rescans.push_back(flags); }
void CLAP_ABI paramsClear(const clap_host*, clap_id, std::uint32_t) {}
void CLAP_ABI paramsRequestFlush(const clap_host* host) { ++hostOf(host).flushRequests; }
const clap_host_params kParams = {paramsRescan, paramsClear, paramsRequestFlush};

// The answer comes from a flag and not from a thread ID: a thread counts as the audio thread only
// during Instance::process, and as the main thread at all other times.
bool CLAP_ABI isMainThread(const clap_host*) { return !TestHost::inAudioThread; }
bool CLAP_ABI isAudioThread(const clap_host*) { return TestHost::inAudioThread; }
const clap_host_thread_check kThreadCheck = {isMainThread, isAudioThread};

void CLAP_ABI markDirty(const clap_host* host) { ++hostOf(host).dirtyMarks; }
const clap_host_state kState = {markDirty};

void CLAP_ABI tailChanged(const clap_host* host) { ++hostOf(host).tailChanges; }
const clap_host_tail kTail = {tailChanged};

bool CLAP_ABI registerTimer(const clap_host* host, std::uint32_t periodMs, clap_id* id)
{
    TestHost& h = hostOf(host);
    // A refusal leaves *id unwritten and records nothing.
    if (h.refuseTimers)
        return false;
    *id = h.nextTimerId++;
    // IDs count up from nextTimerId and are not given out again after unregistering, so a late
    // call with an old ID cannot hit a newer timer.
    h.timers.push_back({*id, periodMs});
    return true;
}
bool CLAP_ABI unregisterTimer(const clap_host* host, clap_id id)
{
    auto& timers = hostOf(host).timers;
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(), [id](const TestHost::Timer& t) { return t.id == id; }),
                 timers.end());
    // The size shrinks only if the ID was registered, so an unknown or already removed timer
    // answers false.
    return timers.size() != before;
}
const clap_host_timer_support kTimers = {registerTimer, unregisterTimer};

// The flags are ignored: runLoop polls each descriptor for reading, whatever the plug-in asked
// for.
bool CLAP_ABI registerFd(const clap_host* host, int fd, std::uint32_t)
{
    hostOf(host).descriptors.push_back(fd);
    return true;
}
bool CLAP_ABI modifyFd(const clap_host*, int, std::uint32_t) { return true; }
bool CLAP_ABI unregisterFd(const clap_host* host, int fd)
{
    auto& fds = hostOf(host).descriptors;
    const auto before = fds.size();
    // Removes each entry equal to fd, so a descriptor registered twice is gone after one call.
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
    return fds.size() != before;
}
const clap_host_posix_fd_support kDescriptors = {registerFd, modifyFd, unregisterFd};

void CLAP_ABI guiResizeHintsChanged(const clap_host*) {}
bool CLAP_ABI guiRequestResize(const clap_host* host, std::uint32_t width, std::uint32_t height)
{
    hostOf(host).resizeRequests.push_back({width, height});
    return true;
}
bool CLAP_ABI guiRequestShow(const clap_host*) { return true; }
void CLAP_ABI guiClosed(const clap_host*, bool) {}
// guiRequestShow fills both the show and the hide slot, as the two have the same signature and the
// same answer.
const clap_host_gui kGui = {guiResizeHintsChanged, guiRequestResize, guiRequestShow, guiRequestShow, guiClosed};

void CLAP_ABI hostRequest(const clap_host*) {}

// --- streams ---------------------------------------------------------------------------------

struct ReadCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
    std::size_t chunk;
};

std::int64_t CLAP_ABI readSome(const clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto& c = *static_cast<ReadCursor*>(stream->ctx);
    // The smallest of what is asked for, the chunk and what remains. With chunk 17 and 40 saved
    // bytes, a reader asking for plenty gets 17, 17, 6 and then 0, which means end of stream.
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), c.chunk, c.bytes->size() - c.at});
    // At the end, or with an empty vector whose data() may be null, there is nothing to copy and
    // memcpy is not called.
    if (n > 0)
        std::memcpy(buffer, c.bytes->data() + c.at, n);
    c.at += n;
    return static_cast<std::int64_t>(n);
}

struct WriteSink {
    std::vector<std::uint8_t>* bytes;
    std::size_t chunk;
};

std::int64_t CLAP_ABI writeSome(const clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto& s = *static_cast<WriteSink*>(stream->ctx);
    // A short write is a valid answer, so the plug-in has to go on from where the stream stopped.
    // 100 bytes offered at chunk 23 are taken as 23, 23, 23, 23 and 8.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), s.chunk);
    const auto* from = static_cast<const std::uint8_t*>(buffer);
    s.bytes->insert(s.bytes->end(), from, from + n);
    return static_cast<std::int64_t>(n);
}

}  // namespace

// Each thread has its own copy, so one thread inside process does not change the answers given to
// another.
thread_local bool TestHost::inAudioThread = false;

// --- module ----------------------------------------------------------------------------------

Module& Module::shared()
{
    // Made on first use, and only once even if several threads ask together. If the constructor
    // throws, the next call tries again.
    static Module module;
    return module;
}

Module::Module() : modulePath(VELTRANA_CLAP_MODULE)
{
    // RTLD_NOW resolves the module's functions at load, so a missing one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("cannot load ") + modulePath + ": " + dlerror());
    pluginEntry = static_cast<const clap_plugin_entry*>(dlsym(handle, "clap_entry"));
    // init has to succeed before get_factory may be called.
    if (!pluginEntry || !pluginEntry->init(modulePath.c_str()))
        throw std::runtime_error(modulePath + ": no CLAP entry");
    pluginFactory = static_cast<const clap_plugin_factory*>(pluginEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!pluginFactory)
        throw std::runtime_error(modulePath + ": no plug-in factory");
}

// --- host ------------------------------------------------------------------------------------

TestHost::TestHost(HostOffers what) : offers(what)
{
    object.clap_version = CLAP_VERSION;
    // The pointer hostOf follows. A copied TestHost would still carry the address of the one it
    // was copied from.
    object.host_data = this;
    object.name = "veltrana tests";
    object.vendor = "";
    object.url = "";
    object.version = "1";
    object.get_extension = getExtension;
    object.request_restart = hostRequest;
    object.request_process = hostRequest;
    object.request_callback = hostRequest;
}

const void* TestHost::getExtension(const clap_host* host, const char* id)
{
    const HostOffers& o = hostOf(host).offers;
    const struct {
        const char* id;
        bool offered;
        const void* extension;
    } table[] = {
        {CLAP_EXT_LOG, o.log, &kLog},
        {CLAP_EXT_PARAMS, o.params, &kParams},
        {CLAP_EXT_THREAD_CHECK, o.threadCheck, &kThreadCheck},
        {CLAP_EXT_STATE, o.state, &kState},
        {CLAP_EXT_TAIL, o.tail, &kTail},
        {CLAP_EXT_TIMER_SUPPORT, o.timers, &kTimers},
        {CLAP_EXT_POSIX_FD_SUPPORT, o.descriptors, &kDescriptors},
        {CLAP_EXT_GUI, o.gui, &kGui},
    };
    for (const auto& entry : table)
        if (std::strcmp(id, entry.id) == 0)
            return entry.offered ? entry.extension : nullptr;
    return nullptr;
}

void TestHost::runLoop(const clap_plugin* plugin, int ms)
{
    const auto* timerSide =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fdSide =
        static_cast<const clap_plugin_posix_fd_support*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Built anew on each pass, since a callback may register or unregister descriptors. The
        // calls below walk this copy and not the member, which may change under them.
        std::vector<pollfd> watched;
        for (int fd : descriptors)
            watched.push_back({fd, POLLIN, 0});
        // Waits at most 10 ms, and less when a descriptor is ready. With no descriptors it is a
        // plain sleep, which keeps the loop from spinning.
        poll(watched.data(), watched.size(), 10);
        for (const pollfd& p : watched) {
            if ((p.revents & POLLIN) && fdSide) {
                ++descriptorCalls;
                fdSide->on_fd(plugin, p.fd, CLAP_POSIX_FD_READ);
            }
        }
        // Every timer on every pass: the loop's 10 ms is finer than any period asked for.
        const std::vector<Timer> now = timers;
        // Walks a copy because on_timer may register or unregister timers, which would invalidate
        // iterators into the member. A timer removed during the pass can still get its call in
        // that pass.
        for (const Timer& t : now) {
            if (timerSide) {
                ++timerCalls;
                timerSide->on_timer(plugin, t.id);
            }
        }
    }
}

// --- events ----------------------------------------------------------------------------------

InputEvents::InputEvents()
{
    // The lambdas capture nothing so that they convert to C function pointers. They reach the
    // events through ctx, which ties the list to this object's address.
    object.ctx = this;
    object.size = [](const clap_input_events* list) CLAP_ABI {
        return static_cast<std::uint32_t>(static_cast<const InputEvents*>(list->ctx)->events.size());
    };
    object.get = [](const clap_input_events* list, std::uint32_t index) CLAP_ABI -> const clap_event_header* {
        const auto& events = static_cast<const InputEvents*>(list->ctx)->events;
        // The header points into the stored bytes and holds only until the list is changed or
        // cleared. An index past the end gives null.
        return index < events.size() ? reinterpret_cast<const clap_event_header*>(events[index].data()) : nullptr;
    };
}

void InputEvents::addValue(std::uint32_t time, clap_id id, double value, std::uint16_t space)
{
    clap_event_param_value event = valueEvent(time, id, value);
    // Replaces the space set by valueEvent, so that a test can send a value outside the core event
    // space.
    event.header.space_id = space;
    addRaw(&event, sizeof event);
}

void InputEvents::addRaw(const void* event, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    // The bytes are copied, so the caller's event may go out of scope at once. Events keep the
    // order of the calls; nothing sorts them by time.
    events.emplace_back(bytes, bytes + size);
}

OutputEvents::OutputEvents()
{
    object.ctx = this;
    object.try_push = [](const clap_output_events* list, const clap_event_header* header) CLAP_ABI {
        auto& self = *static_cast<OutputEvents*>(list->ctx);
        // Once room events are held, further ones are refused and not recorded. A room of 0
        // refuses everything.
        if (self.events.size() >= self.room)
            return false;
        // Types other than values and gestures keep the invalid ID and 0.0. Gestures fill in the
        // ID alone.
        OutputEvent e{header->type, CLAP_INVALID_ID, 0.0};
        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            const auto& v = *reinterpret_cast<const clap_event_param_value*>(header);
            e.id = v.param_id;
            e.value = v.value;
        } else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END) {
            e.id = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
        }
        self.events.push_back(e);
        return true;
    };
}

// --- instance --------------------------------------------------------------------------------

Instance::Instance(HostOffers offers) : testHost(offers)
{
    const clap_plugin_factory& factory = Module::shared().factory();
    object = factory.create_plugin(&factory, testHost.host(), "com.kelvaro.veltrana");
    if (!object || !object->init(object))
        throw std::runtime_error("the plug-in could not be made");
    // Asked for only after init, as CLAP forbids get_extension before it.
    paramsExt = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    stateExt = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!paramsExt || !stateExt)
        throw std::runtime_error("no params or state extension");
}

Instance::~Instance()
{
    // CLAP wants processing stopped before deactivate, and deactivate before destroy. testHost is
    // a member and so outlives this body, which lets the plug-in still unregister its timers and
    // descriptors during destroy.
    if (processing)
        stop();
    if (active)
        deactivate();
    object->destroy(object);
}

bool Instance::activate(double rate, std::uint32_t maxFrames)
{
    active = object->activate(object, rate, 1, maxFrames);
    return active;
}

void Instance::deactivate()
{
    object->deactivate(object);
    active = false;
    // Cleared as well, so that the destructor does not call stop_processing on an inactive
    // plug-in.
    processing = false;
}

bool Instance::start()
{
    processing = object->start_processing(object);
    return processing;
}

void Instance::stop()
{
    object->stop_processing(object);
    processing = false;
}

std::int32_t Instance::process(const float* const in[2], float* const out[2], std::uint32_t frames,
                               const InputEvents* events, OutputEvents* outEvents)
{
    // Empty lists for callers that give none, as the plug-in must get valid pointers. What it
    // pushes into dropped is lost on return.
    InputEvents none;
    OutputEvents dropped;
    // CLAP uses one buffer type for both directions, with non-const channel pointers, hence the
    // const_cast on the input.
    clap_audio_buffer input{const_cast<float**>(in), nullptr, 2, 0, 0};
    clap_audio_buffer output{const_cast<float**>(out), nullptr, 2, 0, 0};
    clap_process p{};
    // fetch_add returns the time before the addition: two blocks of 512 start at 0 and 512. A call
    // with 0 frames leaves the time where it was.
    p.steady_time = steadyTime.fetch_add(frames);
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = (events ? events : &none)->list();
    p.out_events = (outEvents ? outEvents : &dropped)->list();
    // Set for just this call, so the thread-check extension names this thread the audio thread
    // while the plug-in processes.
    TestHost::inAudioThread = true;
    const std::int32_t status = object->process(object, &p);
    TestHost::inAudioThread = false;
    return status;
}

void Instance::flush(const InputEvents* events, OutputEvents* outEvents)
{
    InputEvents none;
    OutputEvents dropped;
    // inAudioThread is left alone, so a flush from outside process looks to the plug-in like a
    // main-thread call.
    paramsExt->flush(object, (events ? events : &none)->list(), (outEvents ? outEvents : &dropped)->list());
}

double Instance::value(clap_id id) const
{
    // Returned unchanged if get_value fails without writing, so that a comparison in the test
    // fails too.
    double v = -12345.0;
    EXPECT_TRUE(paramsExt->get_value(object, id, &v)) << "get_value " << id;
    return v;
}

std::vector<std::uint8_t> Instance::save(std::size_t chunk) const
{
    std::vector<std::uint8_t> bytes;
    WriteSink sink{&bytes, chunk};
    const clap_ostream stream{&sink, writeSome};
    EXPECT_TRUE(stateExt->save(object, &stream));
    return bytes;
}

bool Instance::load(const std::vector<std::uint8_t>& bytes, std::size_t chunk) const
{
    ReadCursor cursor{&bytes, 0, chunk};
    const clap_istream stream{&cursor, readSome};
    // Handed back without an expectation, unlike save, so that tests can also check that bad bytes
    // are refused.
    return stateExt->load(object, &stream);
}

// --- rendering -------------------------------------------------------------------------------

Stereo renderClap(Instance& instance, const Stereo& input, int blockSize, const std::vector<TimedValue>& values,
                  bool inPlace)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a Stereo.
    EXPECT_TRUE(instance.activate(44100.0, static_cast<std::uint32_t>(blockSize)));
    EXPECT_TRUE(instance.start());
    Stereo output = input;
    // A copy, so that rendering in place overwrites this and not the caller's input.
    Stereo work = input;
    InputEvents events;
    const auto total = static_cast<std::int64_t>(input.frames());
    for (std::int64_t start = 0; start < total; start += blockSize) {
        // The last block takes what is left: 1000 frames at block size 512 give 512 and then 488.
        const auto frames = static_cast<std::uint32_t>(std::min<std::int64_t>(blockSize, total - start));
        events.clear();
        for (const TimedValue& v : values)
            if (v.frame >= start && v.frame < start + frames)
                events.addValue(static_cast<std::uint32_t>(v.frame - start), v.id, v.value);
        const float* in[2] = {work.left.data() + start, work.right.data() + start};
        float* out[2] = {output.left.data() + start, output.right.data() + start};
        // The outputs become the very pointers in holds, so the plug-in reads and writes the same
        // memory.
        if (inPlace) {
            out[0] = work.left.data() + start;
            out[1] = work.right.data() + start;
        }
        EXPECT_EQ(instance.process(in, out, frames, &events), CLAP_PROCESS_CONTINUE);
    }
    // Leaves the instance inactive, ready for another render that activates it again.
    instance.stop();
    instance.deactivate();
    return inPlace ? work : output;
}

double plainOf(int index, float normalised) { return toPhysical(index, normalised); }

Stereo renderClapWith(const Stereo& input, const Settings& settings, int blockSize, bool inPlace)
{
    Instance instance;
    std::vector<TimedValue> values;
    // All values go to frame 0, so they arrive at offset 0 of the first block, converted from
    // normalised to plain units.
    for (auto [index, value] : settings)
        values.push_back({0, static_cast<clap_id>(index), plainOf(index, value)});
    return renderClap(instance, input, blockSize, values, inPlace);
}

}  // namespace clap_test
