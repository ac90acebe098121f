// Drives the Windows CLAP module's editor as a Windows host does and checks what only the
// Win32 side shows: the editor's child window of 312 x 192 inside the host's HWND, made at
// set_parent and gone at destroy; a knob drag made of window messages reaching the host as
// gesture begin, values, gesture end (from the flush the plug-in asks for); a value the host
// sets while the editor is open reaching it through its own timer (no thread, no host timer);
// no window or GDI object left after many rounds.
//     clap_gui_probe.exe PATH\Veltrana.clap
// (prints "N passed, M failed"; exit 1 on a failure)
#include "tests/windows/probe_support.h"

#include "clap/clap_abi.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace probe;

constexpr clap_id kCoarse = 3;
int flushRequests = 0;

// The host: only params (for request_flush), as a plain Windows host may offer.
void CLAP_ABI rescan(const clap_host*, std::uint32_t) {}
void CLAP_ABI clear(const clap_host*, clap_id, std::uint32_t) {}
// Only counts. The flush itself is made by dragCoarse, outside this callback.
void CLAP_ABI requestFlush(const clap_host*) { ++flushRequests; }
const clap_host_params kHostParams = {rescan, clear, requestFlush};
const void* CLAP_ABI hostExtension(const clap_host*, const char* id)
{
    // The std::string makes this compare the text and not the two pointers.
    return std::string(id) == CLAP_EXT_PARAMS ? &kHostParams : nullptr;
}
void CLAP_ABI hostRequest(const clap_host*) {}

struct Told {
    std::uint16_t type;
    clap_id id;
    double value;
};
std::vector<Told> told;
bool CLAP_ABI tell(const clap_output_events*, const clap_event_header* header)
{
    // The header is valid only during the call, so the fields are copied out. Anything that is not
    // a value is read as a gesture, which leaves its value at 0.0.
    Told t{header->type, CLAP_INVALID_ID, 0.0};
    if (header->type == CLAP_EVENT_PARAM_VALUE) {
        t.id = reinterpret_cast<const clap_event_param_value*>(header)->param_id;
        t.value = reinterpret_cast<const clap_event_param_value*>(header)->value;
    } else {
        t.id = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
    }
    told.push_back(t);
    return true;
}
std::uint32_t CLAP_ABI noEvents(const clap_input_events*) { return 0; }
const clap_event_header* CLAP_ABI noEvent(const clap_input_events*, std::uint32_t) { return nullptr; }

// An input list of one event. The list's ctx must point to the OneValue, which has to outlive the
// flush; the index is ignored since size is 1.
struct OneValue {
    clap_event_param_value event{};
    static std::uint32_t CLAP_ABI size(const clap_input_events*) { return 1; }
    static const clap_event_header* CLAP_ABI get(const clap_input_events* list, std::uint32_t)
    {
        return &static_cast<const OneValue*>(list->ctx)->event.header;
    }
};

// A drag up on the Coarse knob, then the flush that tells the host.
std::vector<Told> dragCoarse(const clap_plugin* plugin, const clap_plugin_params* params, HWND child, int to)
{
    // Emptied first, so the result holds only what this drag and its flush produce.
    told.clear();
    dragCoarseKnob(child, to);
    // The ctx may be null here, because noEvents, noEvent and tell do not read it.
    const clap_input_events none{nullptr, noEvents, noEvent};
    const clap_output_events out{nullptr, tell};
    // tell runs inside this call, so told is complete when flush returns.
    params->flush(plugin, &none, &out);
    return told;
}

double firstValue(const std::vector<Told>& events)
{
    for (const Told& t : events)
        if (t.type == CLAP_EVENT_PARAM_VALUE)
            return t.value;
    // Far from any value the checks accept, so a drag that sent no value fails them: -1000 + 14 is
    // 986 away, where 2 is allowed.
    return -1000.0;
}

double lastValue(const std::vector<Told>& events)
{
    double last = -1000.0;
    for (const Told& t : events)
        if (t.type == CLAP_EVENT_PARAM_VALUE)
            last = t.value;
    return last;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::printf("usage: clap_gui_probe.exe MODULE\n");
        // A wrong call exits with 64, apart from the 1 of a failed check.
        return 64;
    }
    HMODULE module = LoadLibraryW(argv[1]);
    check(module != nullptr, "the module loads");
    if (!module)
        return 1;
    const auto* entry = reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(module, "clap_entry"));
    check(entry && entry->init("Veltrana.clap"), "clap_entry found, init agrees");
    const auto* factory =
        entry ? static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID)) : nullptr;
    // check only records a failure, so each pointer used further down needs its own way out.
    if (!factory)
        return 1;
    const clap_host host = {CLAP_VERSION, nullptr, "clap gui probe", "", "", "1",
                            hostExtension, hostRequest, hostRequest, hostRequest};
    const clap_plugin* plugin = factory->create_plugin(factory, &host, "com.kelvaro.veltrana");
    check(plugin && plugin->init(plugin), "the plug-in is made and initialised");
    if (!plugin)
        return 1;
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    check(gui && params, "gui and params offered");
    if (!gui || !params)
        return 1;
    check(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false) &&
              !gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false) &&
              !gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, true),
          "embedded win32 and nothing else");

    HWND parent = makeParent();
    check(parent != nullptr, "the host's window exists (a window system is there)");
    // Counted after the parent is made and before the first editor exists, so the difference below
    // is the editor's alone.
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    clap_window window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;

    check(gui->create(plugin, CLAP_WINDOW_API_WIN32, false), "create(\"win32\", embedded)");
    std::uint32_t w = 0, h = 0;
    // The size has to be known before set_parent, since a host sizes its own window by it.
    check(gui->get_size(plugin, &w, &h) && w == 312 && h == 192, "get_size: 312 x 192");
    check(editorChild(parent) == nullptr, "no window before set_parent");
    check(gui->set_parent(plugin, &window) && gui->show(plugin), "set_parent and show");
    pump(50);
    HWND child = editorChild(parent);
    check(child != nullptr, "the editor is a child window of the host's");
    // Without a child window the drags are skipped, but the checks on destroy and on leftovers
    // still run.
    if (child) {
        RECT client{};
        GetClientRect(child, &client);
        check(client.right == 312 && client.bottom == 192, "the child window is 312 x 192");
        check((GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0, "WS_CHILD");

        const std::vector<Told> events = dragCoarse(plugin, params, child, 20);
        // Three is the smallest full drag: begin, one value, end.
        bool shape = events.size() >= 3 && events.front().type == CLAP_EVENT_PARAM_GESTURE_BEGIN &&
                     events.back().type == CLAP_EVENT_PARAM_GESTURE_END;
        for (std::size_t i = 0; shape && i < events.size(); ++i)
            shape = events[i].id == kCoarse && (i == 0 || i + 1 == events.size() || events[i].type == CLAP_EVENT_PARAM_VALUE);
        check(shape, "the knob drag reaches the host as gesture begin, values..., end (" +
                         std::to_string(events.size()) + " events)");
        check(lastValue(events) > 0.0, "the drag up raises Coarse (to " + std::to_string(lastValue(events)) + ")");
        // The plug-in is never activated in this program, so no process call could carry the
        // drag's events out.
        check(flushRequests > 0, "not processing: the plug-in asked for a flush");

        // The host sets Coarse while the editor is open: the editor's timer shows it, and the
        // next drag goes on from there.
        OneValue value;
        // The fields are size, time, space, type and flags. Time 0 is the only sensible one, as a
        // flush has no frames.
        value.event.header = {sizeof value.event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        value.event.param_id = kCoarse;
        value.event.value = -14.0;
        const clap_input_events in{&value, OneValue::size, OneValue::get};
        const clap_output_events out{nullptr, tell};
        params->flush(plugin, &in, &out);
        // Messages must run for the editor's timer to fire; without this the next drag could start
        // from the old position.
        pump(120);
        // The first value of a drag lies close to where the knob stood, so it shows what the
        // editor had taken over. From -14 it must fall within -16 to -12. The earlier drag ended
        // above 0, so an editor that missed the host's value would fail.
        check(std::fabs(firstValue(dragCoarse(plugin, params, child, 56)) + 14.0) <= 2.0,
              "a value the host set while open reaches the editor through its timer");
    }

    gui->hide(plugin);
    gui->destroy(plugin);
    pump(20);
    // Looks under the parent and also at the old handle, so a window that merely left the parent
    // is noticed too. If there never was a child, the second half holds by itself.
    check(editorChild(parent) == nullptr && (child == nullptr || !IsWindow(child)), "destroy takes the window");
    // Repeated so that a leak adds up: one object lost per round makes 20, well over the 2 allowed
    // below.
    for (int round = 0; round < 20; ++round) {
        gui->create(plugin, CLAP_WINDOW_API_WIN32, false);
        gui->set_parent(plugin, &window);
        pump(5);
        gui->destroy(plugin);
        pump();
    }
    pump(50);
    check(editorChild(parent) == nullptr, "no window left after 20 rounds");
    const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userAfter = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    // The slack of 2 leaves room for objects made once and kept. A lower count than before passes
    // as well.
    check(gdiAfter <= gdiBefore + 2 && userAfter <= userBefore + 2,
          "no GDI or USER objects left (" + std::to_string(gdiBefore) + " -> " + std::to_string(gdiAfter) + ", " +
              std::to_string(userBefore) + " -> " + std::to_string(userAfter) + ")");
    // Destroyed only after the second count, because the first one included it.
    DestroyWindow(parent);
    // The plug-in's and the entry's code lies in the module, so both calls must come before
    // FreeLibrary unmaps it.
    plugin->destroy(plugin);
    entry->deinit();
    FreeLibrary(module);
    std::printf("%d passed, %d failed\n", probe::passed, probe::failed);
    return probe::failed ? 1 : 0;
}
