// Drives the Windows VST 3 module's editor view as a Windows host does and checks what only
// the Win32 side shows: the view's child window of 312 x 192 inside the host's HWND, made at
// attached and gone at removed; a knob drag made of window messages reaching the host as
// begin, perform, end; the host's changes reaching the open editor through its own timer (no
// thread, no host idle call); reopening; no window or GDI object left after many rounds.
//     view_probe.exe PATH\Veltrana.vst3\Contents\x86_64-win\Veltrana.vst3
// (prints "N passed, M failed"; exit 1 on a failure)
#include "tests/windows/probe_support.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/formats/vst3/hosting/hosted_instance.h"

namespace {

using namespace probe;
using namespace vst3_hosting;

constexpr ParamID kCoarse = 3;
class Frame final : public HostObject<IPlugFrame> {
public:
    tresult VST3_CALL resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

// A drag up on the Coarse knob: press, moves, release; the values the host was told.
std::vector<EditEvent> dragCoarse(HostedInstance& instance, HWND child, int to)
{
    instance.handler().events.clear();
    dragCoarseKnob(child, to);
    return instance.handler().events;
}

double firstPerform(const std::vector<EditEvent>& events)
{
    for (const EditEvent& e : events)
        if (e.kind == EditEvent::Kind::perform)
            return e.value;
    return -1.0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::printf("usage: view_probe.exe MODULE\n");
        return 64;
    }
    HMODULE module = LoadLibraryW(argv[1]);
    check(module != nullptr, "the module loads");
    if (!module)
        return 1;
    auto initDll = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    auto exitDll = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    auto getFactory =
        reinterpret_cast<IPluginFactory* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    check(initDll && exitDll && getFactory && initDll(), "InitDll, ExitDll and GetPluginFactory, InitDll agrees");
    IPluginFactory* factory = getFactory ? getFactory() : nullptr;
    if (!factory)
        return 1;
    {
        HostedInstance instance(factory, "view probe");
        Frame frame;
        HWND parent = makeParent();
        check(parent != nullptr, "the host's window exists (a window system is there)");
        const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);

        IPlugView* view = instance.controller()->createView("editor");
        check(view != nullptr, "createView(\"editor\") gives a view");
        if (!view)
            return 1;
        check(view->isPlatformTypeSupported("HWND") == kResultTrue &&
                  view->isPlatformTypeSupported("X11EmbedWindowID") == kResultFalse,
              "the view takes HWND and nothing else");
        ViewRect size{};
        check(view->getSize(&size) == kResultOk && size.right - size.left == 312 && size.bottom - size.top == 192,
              "getSize before attached: 312 x 192");
        check(editorChild(parent) == nullptr, "no window before attached");

        view->setFrame(&frame);
        const tresult attachResult = view->attached(parent, "HWND");
        check(attachResult == kResultOk, "attached returns kResultOk (" + std::to_string(attachResult) + ")");
        pump(50);
        HWND child = editorChild(parent);
        check(child != nullptr, "the editor is a child window of the host's");
        if (child) {
            RECT client{};
            GetClientRect(child, &client);
            check(client.right == 312 && client.bottom == 192, "the child window is 312 x 192");
            check((GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0, "WS_CHILD");

            const std::vector<EditEvent> events = dragCoarse(instance, child, 20);
            bool shape = events.size() >= 3 && events.front().kind == EditEvent::Kind::begin &&
                         events.back().kind == EditEvent::Kind::end;
            for (std::size_t i = 1; shape && i + 1 < events.size(); ++i)
                shape = events[i].kind == EditEvent::Kind::perform && events[i].id == kCoarse;
            check(shape, "the knob drag reaches the host as begin, perform..., end (" +
                             std::to_string(events.size()) + " calls)");
            check(firstPerform(events) > 0.5, "the drag up raises Coarse");

            // The host changes Coarse while the editor is open: the view's timer shows it,
            // and the next drag goes on from there.
            instance.controller()->setParamNormalized(kCoarse, 0.2);
            pump(120);
            check(std::fabs(firstPerform(dragCoarse(instance, child, 56)) - 0.2) < 0.05,
                  "a change made by the host while open reaches the editor through its timer");
        }

        check(view->removed() == kResultOk, "removed returns kResultOk");
        pump(20);
        check(editorChild(parent) == nullptr && (child == nullptr || !IsWindow(child)), "removed destroys the window");
        // The SDK's editor host and Audacity drop the frame first, Ardour after removed.
        for (int round = 0; round < 20; ++round) {
            instance.controller()->setParamNormalized(kCoarse, round / 20.0);
            view->setFrame(&frame);
            view->attached(parent, "HWND");
            pump(5);
            if (round % 2)
                view->setFrame(nullptr);
            view->removed();
            view->setFrame(nullptr);
            pump();
        }
        pump(50);
        check(editorChild(parent) == nullptr, "no window left after 20 rounds");
        check(view->release() == 0, "the host's reference was the last");
        const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        const DWORD userAfter = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
        check(gdiAfter <= gdiBefore + 2 && userAfter <= userBefore + 2,
              "no GDI or USER objects left (" + std::to_string(gdiBefore) + " -> " + std::to_string(gdiAfter) + ", " +
                  std::to_string(userBefore) + " -> " + std::to_string(userAfter) + ")");
        DestroyWindow(parent);
    }
    factory->release();
    exitDll();
    FreeLibrary(module);
    std::printf("%d passed, %d failed\n", probe::passed, probe::failed);
    return probe::failed ? 1 : 0;
}
