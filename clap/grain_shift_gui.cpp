// The editor in the host's window: the shared GrainShiftEditor as an embedded child window
// (an X11 window on Linux, an HWND on Windows), 312 x 192 times the scale, not resizable by
// the user, no floating window. Driven by the host's timer and a watch on the X connection on Linux, by a Win32
// timer on Windows; no thread of our own. The user's gestures reach the plug-in, which tells
// the host; changes from the host reach the editor at its next tick. Main thread throughout.
#include "clap/editor_host.h"

#include "clap/editor_timer.h"
#include "clap/grain_shift_clap.h"
#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "gui/platform/module_handle.h"

#include <cstring>
#include <new>

namespace grain_shift_clap {

namespace {

#if defined(_WIN32)
constexpr const char* kOurApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kOurApi = CLAP_WINDOW_API_X11;
#endif

bool isOurApi(const char* api, bool floating) { return !floating && api && std::strcmp(api, kOurApi) == 0; }

}  // namespace

class GrainShiftEditorHost final : private EditorController, private EditorTimer::Client {
public:
    static constexpr unsigned kIdleMs = 16;

    explicit GrainShiftEditorHost(GrainShiftClap& owner) : plugin(owner) {}
    ~GrainShiftEditorHost() override { close(); }

    std::uint32_t width() const { return static_cast<std::uint32_t>(view.getWidth()); }
    std::uint32_t height() const { return static_cast<std::uint32_t>(view.getHeight()); }

    // A parent that is no window, or no window system to show one on, is a failure.
    bool open(void* parent)
    {
        close();
        if (!hostScaled && view.setScale(GrainShiftEditor::systemScale(parent)))
            askHostForSize();
        view.open(parent);
        if (view.nativeWindow() == nullptr) {
            view.close();
            return false;
        }
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            shown[i] = getParameter(i);
        if (!startTimer()) {
            view.close();  // nothing would ever draw it
            return false;
        }
        view.idle();
        return true;
    }

    // The timer stops first, so that no tick reaches a closed editor.
    void close()
    {
        timer.reset();
        if (view.isOpen())
            view.close();
    }

    // The factor the host asks for (2 = 200 %). Until it says one, the desktop's scale holds.
    void setScale(double factor)
    {
        hostScaled = true;
        if (!view.setScale(factor))
            return;
        // An open editor was built again at its new size, on a new X connection.
        if (view.isOpen() && view.eventDescriptor() != watchedDescriptor)
            startTimer();
        askHostForSize();
    }

    // The size hosts ask for before the editor opens follows the desktop, unless they said.
    void followDesktopScale()
    {
        if (!hostScaled && !view.isOpen())
            view.setScale(GrainShiftEditor::systemScale(nullptr));
    }

    void hostTimer(clap_id id)
    {
        if (timer)
            timer->hostTimer(id);
    }
    void hostDescriptor(int fd)
    {
        if (timer)
            timer->hostDescriptor(fd);
    }

private:
    bool startTimer()
    {
        timer.reset();
        watchedDescriptor = view.eventDescriptor();
        timer = EditorTimer::start(plugin.host(), plugin.services(), *this, kIdleMs, watchedDescriptor);
        return timer != nullptr;
    }

    void askHostForSize()
    {
        if (const clap_host_gui* gui = plugin.services().gui; gui && gui->request_resize)
            gui->request_resize(plugin.host(), width(), height());
    }

    // EditorController: the plug-in's values, and the user's gestures.
    float getParameter(std::int32_t index) override { return plugin.getCore().getParameter(index); }
    void beginEdit(std::int32_t index) override { plugin.beginEdit(index); }
    void performEdit(std::int32_t index, float value) override
    {
        plugin.performEdit(index, value);
        shown[index] = getParameter(index);
        view.parameterChanged(index, shown[index]);
    }
    void endEdit(std::int32_t index) override { plugin.endEdit(index); }

    // Values the host changed since the last tick (automation, a state) reach the editor,
    // then its idle takes the window's events and draws.
    void onEditorTimer() override
    {
        for (std::int32_t i = 0; i < kNumParameters; ++i) {
            const float now = getParameter(i);
            if (now != shown[i]) {
                shown[i] = now;
                view.parameterChanged(i, now);
            }
        }
        view.idle();
        if (view.takeScaleChange())  // the window moved to a monitor of another scale
            askHostForSize();
    }

    GrainShiftClap& plugin;
    std::unique_ptr<EditorTimer> timer;
    float shown[kNumParameters] = {};
    int watchedDescriptor = -1;
    bool hostScaled = false;
    GrainShiftEditor view{*this};
};

void EditorHostDeleter::operator()(GrainShiftEditorHost* editor) const { delete editor; }

void recordEditorModule(void* module) { gui::setModuleHandle(module); }

namespace {

GrainShiftEditorHost* editorOf(const clap_plugin* plugin) { return GrainShiftClap::of(plugin).editor().get(); }

bool CLAP_ABI guiIsApiSupported(const clap_plugin*, const char* api, bool floating) { return isOurApi(api, floating); }

bool CLAP_ABI guiPreferredApi(const clap_plugin*, const char** api, bool* floating)
{
    if (!api || !floating)
        return false;
    *api = kOurApi;
    *floating = false;
    return true;
}

// Refused where the host could never drive the editor (no timer-support on Linux).
bool CLAP_ABI guiCreate(const clap_plugin* plugin, const char* api, bool floating)
{
    GrainShiftClap& owner = GrainShiftClap::of(plugin);
    if (!isOurApi(api, floating) || !EditorTimer::available(owner.services()))
        return false;
    owner.editor().reset(new (std::nothrow) GrainShiftEditorHost(owner));
    return owner.editor() != nullptr;
}

void CLAP_ABI guiDestroy(const clap_plugin* plugin) { GrainShiftClap::of(plugin).editor().reset(); }

bool CLAP_ABI guiSetScale(const clap_plugin* plugin, double scale)
{
    GrainShiftEditorHost* editor = editorOf(plugin);
    if (!editor || !(scale > 0.0))
        return false;
    editor->setScale(scale);
    return true;
}

bool CLAP_ABI guiGetSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height)
{
    GrainShiftEditorHost* editor = editorOf(plugin);
    if (!editor || !width || !height)
        return false;
    editor->followDesktopScale();
    *width = editor->width();
    *height = editor->height();
    return true;
}

bool CLAP_ABI guiCanResize(const clap_plugin*) { return false; }

bool CLAP_ABI guiResizeHints(const clap_plugin*, clap_gui_resize_hints* hints)
{
    if (!hints)
        return false;
    *hints = {};
    return true;
}

// The one size there is.
bool CLAP_ABI guiAdjustSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height)
{
    return guiGetSize(plugin, width, height);
}

bool CLAP_ABI guiSetSize(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height)
{
    GrainShiftEditorHost* editor = editorOf(plugin);
    return editor && width == editor->width() && height == editor->height();
}

bool CLAP_ABI guiSetParent(const clap_plugin* plugin, const clap_window* window)
{
    GrainShiftEditorHost* editor = editorOf(plugin);
    if (!editor || !window || !isOurApi(window->api, false))
        return false;
#if defined(_WIN32)
    void* parent = window->win32;
#else
    void* parent = reinterpret_cast<void*>(window->x11);
#endif
    return parent && editor->open(parent);
}

// Floating windows are not offered.
bool CLAP_ABI guiSetTransient(const clap_plugin*, const clap_window*) { return false; }
void CLAP_ABI guiSuggestTitle(const clap_plugin*, const char*) {}

// The embedded window shows with its parent.
bool CLAP_ABI guiShow(const clap_plugin* plugin) { return editorOf(plugin) != nullptr; }
bool CLAP_ABI guiHide(const clap_plugin* plugin) { return editorOf(plugin) != nullptr; }

constexpr clap_plugin_gui kGui = {guiIsApiSupported, guiPreferredApi, guiCreate,      guiDestroy,    guiSetScale,
                                  guiGetSize,        guiCanResize,    guiResizeHints, guiAdjustSize, guiSetSize,
                                  guiSetParent,      guiSetTransient, guiSuggestTitle, guiShow,      guiHide};

void CLAP_ABI onTimer(const clap_plugin* plugin, clap_id id)
{
    if (GrainShiftEditorHost* editor = editorOf(plugin))
        editor->hostTimer(id);
}
constexpr clap_plugin_timer_support kTimerSupport = {onTimer};

void CLAP_ABI onDescriptor(const clap_plugin* plugin, int fd, std::uint32_t)
{
    if (GrainShiftEditorHost* editor = editorOf(plugin))
        editor->hostDescriptor(fd);
}
constexpr clap_plugin_posix_fd_support kDescriptorSupport = {onDescriptor};

}  // namespace

const void* editorExtension(const char* id)
{
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &kGui;
#if !defined(_WIN32)
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &kTimerSupport;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &kDescriptorSupport;
#endif
    return nullptr;
}

}  // namespace grain_shift_clap
