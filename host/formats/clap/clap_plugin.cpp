/*
 * Drives one CLAP plug-in for the format-neutral commands, turning their calls into clap events
 * and extension calls. Settings gather in pending and leave either through a flush or, while
 * processing, at the head of the next block; readers and state calls flush first, so they see
 * settings made just before. Scheduled changes wait in a list sorted by frame until process
 * reaches them. The editor is created on first need, and its idle rounds stand in for a host's
 * event loop. Failures are passed to failPlugin with the path in front.
 */
#include "host/formats/clap/clap_plugin.h"

#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"

#include <algorithm>
#if !defined(_WIN32)
#include <poll.h>
#endif
#include <cstring>

namespace {

// Descriptor texts may be null, and building a std::string from a null pointer is undefined
// behaviour.
std::string orEmpty(const char* text) { return text ? text : ""; }

#if defined(_WIN32)
constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

// The feature array ends with a null entry. A null array counts as empty and gives an empty
// string.
std::string featureList(const clap_plugin_descriptor& d, const char* separator)
{
    std::string list;
    for (const char* const* f = d.features; f && *f; ++f) {
        if (!list.empty())
            list += separator;
        list += *f;
    }
    return list;
}

std::string versionText(const clap_version& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

}  // namespace

std::unique_ptr<HostedPlugin> openClapPlugin(const std::string& name, Vst2HostContext&)
{
    return std::make_unique<ClapPlugin>(name);
}

// The parameter list is read once here, and each index used elsewhere is a position in infos. The
// module is opened before the instance that runs its code.
ClapPlugin::ClapPlugin(const std::string& path) : filePath(path), module(ClapModule::open(path))
{
    try {
        instance = std::make_unique<clap_hosting::ClapInstance>(*module, "veltrana-host");
        for (std::uint32_t i = 0; i < instance->parameterCount(); ++i)
            infos.push_back(instance->parameterInfo(i));
    } catch (const clap_hosting::ClapHostError& error) {
        // parameterInfo can fail with the instance already live, so it is dropped before the
        // failure is reported.
        instance.reset();
        failPlugin(path + ": " + error.what());
    }
}

// The editor goes first, because destroying it calls into the plug-in. The instance goes next,
// while the module holding its code is still loaded.
ClapPlugin::~ClapPlugin()
{
    closeEditor();
    instance.reset();
}

std::vector<std::pair<std::string, std::string>> ClapPlugin::identityRows()
{
    const clap_plugin_descriptor& d = instance->descriptor();
    // Latency is asked for only on an active plug-in, as clap.latency requires; before prepare the
    // row reads 0.
    const std::uint32_t latency = instance->latency() && instance->active() ? instance->latency()->get(instance->plugin()) : 0;
    return {
        {"effect", orEmpty(d.name)},
        {"vendor", orEmpty(d.vendor)},
        {"plug-in ID", orEmpty(d.id)},
        {"version", orEmpty(d.version)},
        {"CLAP version", versionText(d.clap_version)},
        {"features", featureList(d, ", ")},
        {"state", instance->state() ? "yes (clap.state)" : "no"},
        {"inputs", std::to_string(numInputs())},
        {"outputs", std::to_string(numOutputs())},
        {"parameters", std::to_string(numParameters())},
        {"latency", std::to_string(latency) + " samples"},
    };
}

// The values are finished JSON text: strings pass through jsonString, while numbers and booleans
// stay unquoted.
std::vector<std::pair<std::string, std::string>> ClapPlugin::identityJson()
{
    const clap_plugin_descriptor& d = instance->descriptor();
    const std::uint32_t latency = instance->latency() && instance->active() ? instance->latency()->get(instance->plugin()) : 0;
    std::string features = "[";
    for (const char* const* f = d.features; f && *f; ++f) {
        // The opening bracket already counts as one character, so a comma is added only from the
        // second feature on.
        if (features.size() > 1)
            features += ',';
        features += jsonString(*f);
    }
    return {
        {"effect", jsonString(orEmpty(d.name))},
        {"vendor", jsonString(orEmpty(d.vendor))},
        {"pluginID", jsonString(orEmpty(d.id))},
        {"version", jsonString(orEmpty(d.version))},
        {"clapVersion", jsonString(versionText(d.clap_version))},
        {"features", features + "]"},
        {"state", instance->state() ? "true" : "false"},
        {"numInputs", std::to_string(numInputs())},
        {"numOutputs", std::to_string(numOutputs())},
        {"numParams", std::to_string(numParameters())},
        {"latency", std::to_string(latency)},
    };
}

// at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
// caught too.
const clap_param_info& ClapPlugin::info(int index) const { return infos.at(static_cast<std::size_t>(index)); }

// The name sits in a fixed array, so the length is bounded in case the plug-in filled it without a
// terminator.
std::string ClapPlugin::parameterName(int index) { return std::string(info(index).name, strnlen(info(index).name, CLAP_NAME_SIZE)); }

std::string ClapPlugin::parameterLabel(int index)
{
    return std::string(info(index).module, strnlen(info(index).module, CLAP_PATH_SIZE));
}

// Flushes first, so a setting queued while not processing shows in the text. During processing the
// flush does nothing and the instance's current value is shown.
std::string ClapPlugin::parameterDisplay(int index)
{
    flushPending();
    const clap_id id = info(index).id;
    return instance->valueText(id, instance->value(id));
}

double ClapPlugin::nativeValue(int index)
{
    flushPending();
    return instance->value(info(index).id);
}

// For a range of -60 to 12, 0.25 gives -60 + 0.25 * 72 = -42. Nothing is clamped: a value outside
// 0 to 1 lands outside the range.
double ClapPlugin::plainOf(int index, double normalised) const
{
    const clap_param_info& i = info(index);
    return i.min_value + normalised * (i.max_value - i.min_value);
}

void ClapPlugin::setNormalised(int index, double value) { setPlain(index, plainOf(index, value)); }

ParameterRange ClapPlugin::plainRange(int index) { return {info(index).min_value, info(index).max_value}; }

// Only queues the change, at time 0. It reaches the plug-in with the next flush or block.
void ClapPlugin::setPlain(int index, double value) { pending.addValue(0, info(index).id, value, info(index).cookie); }

void ClapPlugin::selectProgram(int) { failUsage(filePath + ": a CLAP plug-in has no program list"); }

// While processing, the queue is left for process to deliver. Clearing it after the flush keeps
// the same settings from being sent twice.
void ClapPlugin::flushPending()
{
    // A plug-in that asked for a flush (request_flush) gets one even with nothing to hand over.
    if (instance->processing() || (pending.size() == 0 && instance->requests().flush.exchange(0) == 0))
        return;
    instance->flush(pending);
    pending.clear();
}

void ClapPlugin::prepare(double sampleRate, int maxBlockFrames)
{
    try {
        instance->activate(sampleRate, 1, static_cast<std::uint32_t>(maxBlockFrames));
    } catch (const clap_hosting::ClapHostError& error) {
        failPlugin(filePath + ": " + error.what());
    }
}

// The flush has to come before the start, since flushPending does nothing once the instance is
// processing.
void ClapPlugin::startProcessing()
{
    flushPending();
    try {
        instance->startProcessing();
    } catch (const clap_hosting::ClapHostError& error) {
        failPlugin(filePath + ": " + error.what());
    }
}

void ClapPlugin::stopProcessing() { instance->stopProcessing(); }

// The value is converted to plain units now and kept with the parameter's id. The stable sort
// keeps changes for the same frame in the order they were made, so the last one made still wins.
bool ClapPlugin::scheduleNormalised(long long frame, int index, double value)
{
    scheduled.push_back({frame, info(index).id, plainOf(index, value)});
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.frame < b.frame; });
    return true;
}

// The pending changes at time 0 and the scheduled ones due in this block at their offsets.
void ClapPlugin::process(float** inputs, float** outputs, int frames, bool)
{
    blockEvents.clear();
    // pending holds only what came after start: the rest was flushed.
    for (std::size_t i = 0; i < pending.size(); ++i)
        blockEvents.addRaw(*pending.list()->get(pending.list(), static_cast<std::uint32_t>(i)));
    pending.clear();
    auto due = scheduled.begin();
    // With framesDone 512 and a block of 256, a change at frame 600 is due (600 < 768) at offset
    // 88, while one at 768 waits for the next block. A frame already passed is clamped to offset
    // 0. As the list is sorted, the loop stops at the first change not yet due, and events are
    // added in time order behind the pending ones at 0.
    for (; due != scheduled.end() && due->frame < framesDone + frames; ++due) {
        const auto offset = static_cast<std::uint32_t>(std::max<std::int64_t>(0, due->frame - framesDone));
        blockEvents.addValue(offset, due->id, due->value);
    }
    scheduled.erase(scheduled.begin(), due);
    const std::int32_t status = instance->process(inputs, outputs, static_cast<std::uint32_t>(frames), blockEvents);
    if (status == CLAP_PROCESS_ERROR)
        failPlugin(filePath + ": process returned an error");
    // This thread is the main thread as well, so callbacks the plug-in requested are served
    // between blocks.
    instance->callOnMainThread();
    framesDone += frames;
}

// The catch path returns no value, so this relies on failPlugin not returning.
std::vector<std::uint8_t> ClapPlugin::saveState()
{
    flushPending();
    try {
        return instance->saveState();
    } catch (const clap_hosting::ClapHostError& error) {
        failPlugin(filePath + ": " + error.what());
    }
}

// Older settings are flushed before the load; left in the queue, they would arrive afterwards and
// overwrite parts of the restored state.
void ClapPlugin::loadState(const std::vector<std::uint8_t>& bytes)
{
    flushPending();
    if (!instance->state())
        failPlugin(filePath + ": the plug-in has no state extension");
    if (!instance->loadState(bytes))
        failPlugin(filePath + ": the plug-in refused the state (" + std::to_string(bytes.size()) + " bytes)");
    instance->callOnMainThread();
}

const clap_plugin_gui* ClapPlugin::gui() const
{
    return static_cast<const clap_plugin_gui*>(instance->extension(CLAP_EXT_GUI));
}

std::string ClapPlugin::editorUnavailable()
{
    const clap_plugin_gui* g = gui();
    if (!g)
        return "the plug-in has no editor (no clap.gui extension)";
    if (!g->is_api_supported(instance->plugin(), kWindowApi, false))
        return std::string("the plug-in's editor does not embed in a ") + kWindowApi + " window";
    return {};
}

// clap.gui sizes only a created editor: the host creates it before it asks.
void ClapPlugin::createEditor()
{
    // Sizing, scaling and opening all come through here, in any order, and share one editor. A
    // missing extension fails below, so those callers use gui() without a null check.
    if (editorCreated)
        return;
    const clap_plugin_gui* g = gui();
    if (!g || !g->create(instance->plugin(), kWindowApi, false))
        failPlugin(filePath + ": the plug-in refused to create its editor (clap.gui create)");
    editorCreated = true;
    // An editor created again after closeEditor has not heard the scale, so it is told again.
    if (hostScale > 0.0)
        giveEditorScale();
}

// After create and before get_size, as clap.gui asks of hosts.
bool ClapPlugin::setEditorScale(double scale)
{
    // Written as a negation so that NaN is refused too. Availability is tested first because
    // createEditor would fail where this method answers false.
    if (!(scale > 0.0) || !editorUnavailable().empty())
        return false;
    createEditor();
    hostScale = scale;
    return giveEditorScale();
}

bool ClapPlugin::giveEditorScale()
{
    return gui()->set_scale && gui()->set_scale(instance->plugin(), hostScale);
}

EditorSize ClapPlugin::editorSize()
{
    createEditor();
    std::uint32_t width = 0, height = 0;
    if (!gui()->get_size(instance->plugin(), &width, &height))
        return {};
    return {static_cast<int>(width), static_cast<int>(height)};
}

void ClapPlugin::openEditor(void* parent)
{
    createEditor();
    clap_window window{};
    window.api = kWindowApi;
    window.ptr = parent;
#if !defined(_WIN32)
    // parent carries the X11 window id itself in its pointer bits, so it is cast and not
    // dereferenced.
    window.x11 = reinterpret_cast<clap_xwnd>(parent);
#endif
    if (!gui()->set_parent(instance->plugin(), &window))
        failPlugin(filePath + ": the plug-in's editor refused the host's window (clap.gui set_parent)");
    instance->guiServices().editorShown = true;
    gui()->show(instance->plugin());
}

void ClapPlugin::fireDueTimers()
{
    const auto* timers = static_cast<const clap_plugin_timer_support*>(instance->extension(CLAP_EXT_TIMER_SUPPORT));
    const auto now = std::chrono::steady_clock::now();
    // A copy: a timer's call may register or unregister timers.
    const std::vector<clap_hosting::GuiServices::Timer> registered = instance->guiServices().timers;
    for (const auto& timer : registered) {
        // A timer met for the first time fires at once. After that, with a period of 30 ms and a
        // last call at 100, a round at 120 skips it and one at 135 fires it, making it due again
        // from 165: the period counts from the actual call.
        auto [last, fresh] = timerFired.try_emplace(timer.id, now);
        if (!fresh && now - last->second < std::chrono::milliseconds(timer.periodMs))
            continue;
        last->second = now;
        if (timers && timers->on_timer)
            timers->on_timer(instance->plugin(), timer.id);
    }
}

void ClapPlugin::serveDescriptors()
{
#if !defined(_WIN32)
    const auto* fdSupport =
        static_cast<const clap_plugin_posix_fd_support*>(instance->extension(CLAP_EXT_POSIX_FD_SUPPORT));
    // Copied because on_fd may change the registered list.
    const std::vector<clap_hosting::GuiServices::Descriptor> watched = instance->guiServices().fds;
    if (!fdSupport || !fdSupport->on_fd || watched.empty())
        return;
    std::vector<pollfd> polled;
    for (const auto& d : watched)
        polled.push_back({d.fd, static_cast<short>(((d.flags & CLAP_POSIX_FD_READ) ? POLLIN : 0) |
                                                   ((d.flags & CLAP_POSIX_FD_WRITE) ? POLLOUT : 0)),
                          0});
    // A timeout of 0 keeps the idle round from blocking. No ready descriptor and a failed poll
    // both end the round here.
    if (poll(polled.data(), polled.size(), 0) <= 0)
        return;
    for (const pollfd& p : polled) {
        // poll reports POLLERR and POLLHUP without being asked. Data followed by a hang-up gives
        // READ and ERROR in one call.
        const std::uint32_t flags = ((p.revents & POLLIN) ? CLAP_POSIX_FD_READ : 0u) |
                                    ((p.revents & POLLOUT) ? CLAP_POSIX_FD_WRITE : 0u) |
                                    ((p.revents & (POLLERR | POLLHUP)) ? CLAP_POSIX_FD_ERROR : 0u);
        if (flags != 0)
            fdSupport->on_fd(instance->plugin(), p.fd, flags);
    }
#endif
}

// Translates parameter ids back to indices; an id not in infos is dropped. Clearing the events
// afterwards keeps them from being reported again.
void ClapPlugin::collectReportedChanges()
{
    for (const auto& event : instance->outputEvents().received()) {
        if (event.type != CLAP_EVENT_PARAM_VALUE)
            continue;
        for (int i = 0; i < numParameters(); ++i)
            if (info(i).id == event.id)
                reported.push_back({i, event.value});
    }
    instance->outputEvents().clear();
}

void ClapPlugin::idleEditor()
{
    serveDescriptors();
    fireDueTimers();
    instance->callOnMainThread();
    if (instance->requests().flush.load() > 0 && !instance->processing()) {
        // Emptied first, so that what is collected below comes from this flush and not from
        // earlier calls.
        instance->outputEvents().clear();
        flushPending();
        collectReportedChanges();
    }
}

// Resetting the size hands each request over once; a further call gives 0 by 0, which EditorSize
// counts as unknown.
EditorSize ClapPlugin::takeResizeRequest()
{
    clap_hosting::GuiServices& served = instance->guiServices();
    const EditorSize asked{static_cast<int>(served.askedWidth), static_cast<int>(served.askedHeight)};
    served.askedWidth = served.askedHeight = 0;
    return asked;
}

// Does nothing without a created editor, so the destructor can call it after a caller already has.
// hostScale is kept for the next opening.
void ClapPlugin::closeEditor()
{
    if (!editorCreated || !instance)
        return;
    instance->guiServices().editorShown = false;
    gui()->destroy(instance->plugin());
    editorCreated = false;
}

std::vector<ReportedChange> ClapPlugin::takeReportedChanges() { return std::exchange(reported, {}); }
