// The real effect with its editor, driven through the AEffect record as a host drives it,
// with a host callback that records the automation it receives.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/grain_shift_editor.h"
#include "gui/canimknob.h"
#include "gui/cbitmap.h"
#include "gui/cframe.h"
#include "gui/coptionmenu.h"
#include "gui/cparamdisplay.h"
#include "vst2/grain_shift_effect.h"
#include "vst2/vst2_editor.h"

namespace test {

struct Automation {
    VstInt32 index;
    float value;
    friend bool operator==(const Automation&, const Automation&) = default;
};

// What the host heard of the editor's gestures, in order: begin and end edits around the
// automated values.
struct HostEvent {
    enum class Kind { begin, automate, end };
    Kind kind;
    VstInt32 index;
    float value = 0.0f;  // automate only
    friend bool operator==(const HostEvent&, const HostEvent&) = default;
};
inline HostEvent began(VstInt32 index) { return {HostEvent::Kind::begin, index}; }
inline HostEvent automated(VstInt32 index, float value) { return {HostEvent::Kind::automate, index, value}; }
inline HostEvent ended(VstInt32 index) { return {HostEvent::Kind::end, index}; }

inline std::ostream& operator<<(std::ostream& out, const HostEvent& e)
{
    const char* kind = e.kind == HostEvent::Kind::begin ? "begin" : e.kind == HostEvent::Kind::end ? "end" : "automate";
    out << kind << " " << e.index;
    if (e.kind == HostEvent::Kind::automate)
        out << " " << std::to_string(e.value);
    return out;
}

class AutomationLog {
public:
    void add(Automation a)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(a);
        events.push_back(automated(a.index, a.value));
    }
    void addEdit(HostEvent e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    std::vector<Automation> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(entries, {});
    }
    // Every event since the last call, begin and end edits included.
    std::vector<HostEvent> takeEvents()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }

private:
    std::mutex mutex;
    std::vector<Automation> entries;
    std::vector<HostEvent> events;
};

inline AutomationLog& automationLog()
{
    static AutomationLog log;
    return log;
}

inline VstIntPtr VST_CALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        automationLog().add({index, opt});
    if (opcode == audioMasterBeginEdit)
        automationLog().addEdit(began(index));
    if (opcode == audioMasterEndEdit)
        automationLog().addEdit(ended(index));
    return 0;
}

class EditorHost {
public:
    EditorHost() : effect(std::make_unique<GrainShiftEffect>(recordingHost))
    {
        automationLog().take();
        automationLog().takeEvents();
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        AEffect* e = effect->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    void setParameter(VstInt32 index, float value)
    {
        AEffect* e = effect->getAeffect();
        e->setParameter(e, index, value);
    }
    float getParameter(VstInt32 index)
    {
        AEffect* e = effect->getAeffect();
        return e->getParameter(e, index);
    }
    // Without a parent, offscreen: effEditOpen itself refuses a null parent.
    bool open(void* parent = nullptr)
    {
        return parent ? dispatch(effEditOpen, 0, 0, parent) == 1 : vst2Editor()->openOffscreen();
    }
    void close() { dispatch(effEditClose); }
    void idle() { dispatch(effEditIdle); }

    // The effect's editor as the dispatcher reaches it, and the editor it shows.
    Vst2Editor* vst2Editor() const { return static_cast<Vst2Editor*>(effect->getEditor()); }
    GrainShiftEditor* editor() const { return &vst2Editor()->getView(); }
    CFrame* frame() const { return editor()->getFrame(); }
    std::string displayText(VstInt32 tag) const
    {
        char text[CParamDisplay::textCapacity];
        editor()->getDisplay(tag)->getDisplayText(text);
        return text;
    }
    std::string menuText() const
    {
        char text[CParamDisplay::textCapacity];
        editor()->getWindowMenu()->getCurrent(text);
        return text;
    }

    std::unique_ptr<GrainShiftEffect> effect;
};

// The knob and display rectangles of the layout, by tag (the menu's tag 2 has none).
struct Place {
    VstInt32 tag;
    CRect knob;
    CRect display;
};
inline constexpr Place kPlaces[] = {
    {0, {192, 120, 224, 152}, {183, 155, 231, 171}}, {1, {42, 107, 74, 139}, {34, 142, 82, 158}},
    {3, {132, 44, 164, 76}, {124, 80, 172, 96}},     {4, {132, 120, 164, 152}, {124, 155, 172, 171}},
    {5, {192, 44, 224, 76}, {183, 80, 231, 96}},     {6, {260, 44, 292, 76}, {251, 80, 299, 96}},
    {7, {260, 120, 292, 152}, {251, 155, 299, 171}},
};
inline constexpr CRect kMenuPlace{8, 48, 108, 64};

inline const Place& placeOf(VstInt32 tag)
{
    for (const Place& p : kPlaces)
        if (p.tag == tag)
            return p;
    return kPlaces[0];
}

inline CPoint centre(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Opens the editor in parent, idles it twice and closes it, cycles times over, while another
// thread automates every parameter in turn; false if an open failed. The cycles a host with
// a separate automation thread puts an editor through.
inline bool openAndCloseWhileAutomating(EditorHost& host, void* parent, int cycles)
{
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (unsigned n = 0; !stop; ++n)
            host.setParameter(VstInt32(n % 8), float(n % 101) / 100.0f);
    });
    bool opened = true;
    for (int cycle = 0; cycle < cycles && opened; ++cycle) {
        opened = host.open(parent);
        host.idle();
        host.idle();
        host.close();
    }
    stop = true;
    automation.join();
    return opened;
}

}  // namespace test
