// Drives Veltrana.dll as a Windows host does and checks what only the Win32 side shows: the
// editor's window class registered under the module handle the library entry recorded and
// unregistered when the library unloads, the WS_CHILD window of 312 x 192 in the host's
// parent, mouse capture held during a knob drag and released after it, a drag made of
// window messages reaching the host as automation, the Window menu's pop-up list, and no
// window or GDI object left behind after many open/close rounds.
//     module_probe.exe Veltrana.dll      (prints "N passed, M failed"; exit 1 on a failure)
#include "tests/windows/probe_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

namespace {

using namespace probe;

struct Automation {
    VstInt32 index;
    float value;
};
std::vector<Automation> automation;

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        automation.push_back({index, opt});
    return 0;
}

bool classRegistered(HINSTANCE module)
{
    WNDCLASSEXW found{};
    found.cbSize = sizeof(found);
    return GetClassInfoExW(module, kEditorClass, &found) != 0;
}

struct Plugin {
    HMODULE module = nullptr;
    AEffect* effect = nullptr;
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
};

bool load(const wchar_t* path, Plugin& plugin)
{
    plugin.module = LoadLibraryW(path);
    if (plugin.module == nullptr)
        return false;
    auto entry = reinterpret_cast<VstPluginEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin.module, "VSTPluginMain")));
    plugin.effect = entry ? entry(hostCallback) : nullptr;
    if (plugin.effect == nullptr)
        return false;
    plugin.dispatch(effOpen);
    return true;
}

void unload(Plugin& plugin)
{
    plugin.dispatch(effClose);
    FreeLibrary(plugin.module);
    plugin = {};
}

void probeEditor(Plugin& plugin)
{
    check((plugin.effect->flags & effFlagsHasEditor) != 0, "the plug-in reports an editor");
    check(!classRegistered(plugin.module), "no window class before the first open");

    HWND parent = makeParent();
    check(plugin.dispatch(effEditOpen, 0, 0, parent) == 1, "effEditOpen returns 1");
    pump();
    plugin.dispatch(effEditIdle);
    HWND child = editorChild(parent);
    check(child != nullptr, "the editor is a window of its class inside the parent");
    check(classRegistered(plugin.module), "the class is registered under the DLL's own module handle");
    if (child == nullptr)
        return;
    RECT client{};
    GetClientRect(child, &client);
    check(client.right == 312 && client.bottom == 192,
          "the editor window is 312 x 192 (" + std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    check((style & WS_CHILD) && (style & WS_VISIBLE), "WS_CHILD and visible");
    RECT placed{};
    GetWindowRect(child, &placed);
    POINT corner{0, 0};
    ClientToScreen(parent, &corner);
    check(placed.left == corner.x && placed.top == corner.y, "at the parent's top-left corner");

    // A drag on the Coarse knob (centre 148, 60) made of window messages, as Windows
    // delivers a person's: press, moves up (the value rises), release.
    automation.clear();
    const float before = plugin.effect->getParameter(plugin.effect, 3);
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(148, 60));
    check(GetCapture() == child, "the knob drag holds the mouse capture");
    for (int y = 58; y >= 20; y -= 2)  // also above the window: the capture keeps the moves ours
        SendMessageW(GetCapture() ? GetCapture() : child, WM_MOUSEMOVE, MK_LBUTTON, at(148, y));
    SendMessageW(child, WM_LBUTTONUP, 0, at(148, 20));
    plugin.dispatch(effEditIdle);
    check(GetCapture() == nullptr, "the release gives the capture back");
    const float after = plugin.effect->getParameter(plugin.effect, 3);
    check(after > before + 0.15f && after < before + 0.25f,
          "a 40-pixel drag up moves Coarse by about 0.2 (" + std::to_string(before) + " to " + std::to_string(after) + ")");
    bool allCoarse = !automation.empty();
    for (const Automation& event : automation)
        allCoarse = allCoarse && event.index == 3;
    check(allCoarse && automation.back().value == after,
          "the host saw the drag as automation of parameter 3 (" + std::to_string(automation.size()) + " events)");

    // Shift from the message's key state: the same distance with MK_SHIFT is 100 times finer.
    automation.clear();
    const float dryWet = plugin.effect->getParameter(plugin.effect, 6);
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(276, 60));
    for (int y = 62; y <= 80; y += 2)
        SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(276, y));
    SendMessageW(child, WM_LBUTTONUP, MK_SHIFT, at(276, 80));
    const float finer = plugin.effect->getParameter(plugin.effect, 6);
    check(dryWet - finer > 0.0009f && dryWet - finer < 0.0011f,
          "a Shift-drag of 20 pixels down lowers DryWet by 0.001 (" + std::to_string(dryWet - finer) + ")");

    // Control-click on Spread (centre 276, 136) resets it to 0.5.
    plugin.effect->setParameter(plugin.effect, 7, 0.9f);
    automation.clear();
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at(276, 136));
    SendMessageW(child, WM_LBUTTONUP, MK_CONTROL, at(276, 136));
    check(plugin.effect->getParameter(plugin.effect, 7) == 0.5f && automation.size() == 1 &&
              automation[0].index == 7,
          "Control-click sets Spread to 0.5 and tells the host once");

    // The Window menu (8, 48 to 108, 64): the list opens in a top-level pop-up of the same
    // class that holds the capture; a click on its second entry picks "cos^2".
    automation.clear();
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(58, 56));
    SendMessageW(child, WM_LBUTTONUP, 0, at(58, 56));
    HWND list = GetCapture();
    WCHAR name[64] = {};
    if (list)
        GetClassNameW(list, name, 64);
    check(list != nullptr && list != child && std::wstring(name) == kEditorClass &&
              (GetWindowLongPtrW(list, GWL_STYLE) & WS_POPUP),
          "a click on the menu opens its pop-up list, which holds the capture");
    if (list) {
        RECT box{};
        GetClientRect(list, &box);
        const int rowY = box.bottom * 3 / 4;  // the lower of two entries
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at(box.right / 2, rowY));
        SendMessageW(list, WM_LBUTTONUP, 0, at(box.right / 2, rowY));
        pump();
        check(!IsWindow(list) && GetCapture() == nullptr, "choosing an entry closes the list and frees the mouse");
        check(automation.size() == 1 && automation[0].index == 2 && automation[0].value == 0.111111112f,
              "choosing cos^2 sends 0.111111112 for parameter 2");
    }

    plugin.dispatch(effEditClose);
    pump();
    check(editorChild(parent) == nullptr, "effEditClose destroys the child window");

    // Many rounds: no window and no GDI or USER object left behind.
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    int children = 0;
    for (int round = 0; round < 100; ++round) {
        plugin.dispatch(effEditOpen, 0, 0, parent);
        pump();
        plugin.dispatch(effEditIdle);
        plugin.dispatch(effEditClose);
        pump();
        children += editorChild(parent) != nullptr;
    }
    const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userAfter = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    check(children == 0, "100 open/close rounds leave no editor window");
    if (gdiBefore == 0 && gdiAfter == 0 && userBefore == 0 && userAfter == 0)
        std::printf("skip this system does not count GDI and USER objects (Wine does not)\n");
    else
        check(gdiAfter <= gdiBefore + 2 && userAfter <= userBefore + 2,
              "and no GDI or USER objects (GDI " + std::to_string(gdiBefore) + " to " + std::to_string(gdiAfter) +
                  ", USER " + std::to_string(userBefore) + " to " + std::to_string(userAfter) + ")");

    // The host destroys its window before closing the editor, as some do: the close must
    // still be safe.
    plugin.dispatch(effEditOpen, 0, 0, parent);
    pump();
    DestroyWindow(parent);
    pump();
    plugin.dispatch(effEditIdle);
    plugin.dispatch(effEditClose);
    check(true, "closing the editor after the parent window was destroyed");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_probe PLUGIN.dll\n");
        return 64;
    }
    std::wstring path(argv[1], argv[1] + std::strlen(argv[1]));
    Plugin plugin;
    check(load(path.c_str(), plugin), "the library loads and VSTPluginMain returns an effect");
    if (plugin.effect == nullptr)
        return 1;
    probeEditor(plugin);
    const HMODULE first = plugin.module;
    unload(plugin);

    // After FreeLibrary the class must be gone: a class left behind would name a window
    // procedure in unmapped memory. Seen by loading the library again, which Windows maps
    // at the same address when it can, so the class's module handle is the same.
    Plugin again;
    check(load(path.c_str(), again), "the library loads a second time");
    if (again.module == first)
        check(!classRegistered(again.module), "unloading unregistered the window class");
    else
        std::printf("skip the library came back at another address; the unregistration is not visible\n");
    HWND parent = makeParent();
    again.dispatch(effEditOpen, 0, 0, parent);
    pump();
    check(editorChild(parent) != nullptr, "the editor opens again after the reload");
    again.dispatch(effEditClose);
    DestroyWindow(parent);
    unload(again);

    std::printf("%d passed, %d failed\n", probe::passed, probe::failed);
    return probe::failed == 0 ? 0 : 1;
}
