// The effect's own window: the background picture, seven film-strip knobs with a value
// display under each, and the Window menu. It knows no plug-in format: it reads and changes
// the parameters through its EditorController, and each format drives it with open, idle,
// close and parameterChanged.
//
// Screen scale: the editor draws at one of kScales (1x to 3x), each from artwork made for
// it and text at its size, with hit areas and drag distances scaled alike; at 1x every pixel
// is that of the 312 x 192 picture. A format passes what its host says through setScale;
// systemScale says what the desktop asks for when the host says nothing.
//
// Threads: "UI" is the thread the host runs the editor on (construction, open, idle, close,
// every control callback); "any" is any thread at all, the UI thread included.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "editor/editor_controller.h"
#include "gui/ccontrol.h"

class CAnimKnob;
class CBitmap;
class CFrame;
class COptionMenu;
class CParamDisplay;

class GrainShiftEditor : public CControlListener {
public:
    static constexpr int kBackgroundBitmap = 128;
    static constexpr int kKnobStripBitmap = 129;
    static constexpr int kKnobCount = 7;  // tags 0, 1, 3, 4, 5, 6, 7
    // The scales the editor draws at, in hundredths.
    static constexpr int kScales[] = {100, 125, 150, 175, 200, 250, 300};

    // Any thread: the scale of kScales nearest factor, in hundredths (1x for a factor that is
    // not a positive number).
    static int nearestScale(double factor);
    // UI thread: the scale the desktop asks of windows in parentWindow (null: of the default
    // screen), as a factor: on X11 GDK_SCALE, else the Xft.dpi resource over 96; on Windows
    // the window's DPI over 96 (the monitor's, for hosts aware of DPI); 1 when nothing says.
    static double systemScale(void* parentWindow);

    // UI thread. Loads the 1x background, whose size (times the scale) is the editor's size
    // from here on.
    explicit GrainShiftEditor(EditorController& controller);
    // UI thread. Closes the editor first if it is open.
    ~GrainShiftEditor() override;

    GrainShiftEditor(const GrainShiftEditor&) = delete;
    GrainShiftEditor& operator=(const GrainShiftEditor&) = delete;

    // Any time, also before open: the window's size in pixels, 312 x 192 at 1x and
    // round(312 s) x round(192 s) at scale s.
    int getWidth() const;
    int getHeight() const;

    // UI thread: draws at the scale of kScales nearest factor from now on (see nearestScale);
    // an open editor is built again at its new size in the same parent window, showing the
    // same values. True when the scale changed (and with it the size).
    bool setScale(double factor);
    // Any time: the scale in use, in hundredths and as a factor.
    int getScaleHundredths() const { return scaleHundredths.load(); }
    double getScale() const { return scaleHundredths.load() / 100.0; }
    // UI thread: the window system reported a new scale for the editor's window (a Windows
    // window moved to a monitor of another DPI): the next idle applies it, and a format that
    // must tell its host of the new size finds it changed by then (see takeScaleChange).
    void scaleChangedByWindowSystem(double factor);
    // UI thread: true once after idle applied a scale the window system reported.
    bool takeScaleChange();

    // UI thread: builds a child window of parentWindow (an X11 Window id, an HWND; null
    // gives an offscreen window) with every control showing the controller's values; an
    // editor already open is closed first. Returns true.
    bool open(void* parentWindow);
    // UI thread: deletes the window with every control in it; ends a gesture still held.
    // Does nothing when closed.
    void close();
    // UI thread, periodically (also while closed): applies the changes other threads
    // reported, takes the window's pending events and draws what changed.
    void idle();
    // Any thread: the plug-in now holds value for index (host automation, a program change,
    // the user's own gesture coming back); the controller's getParameter must already answer
    // the new value, which the knobs and displays show. On the UI thread an open editor moves the control
    // at once (the Window menu is drawn at once too); any other thread only records the
    // index, and the next idle moves the control, so a host opening or closing the editor at
    // the same time never has a control touched that is being built or deleted. Indices
    // outside the parameters are ignored.
    void parameterChanged(std::int32_t index, float value);

    // Any thread: true from the end of open to the start of close.
    bool isOpen() const { return openFlag.load(); }
    // UI thread, open: what a host's run loop watches to call idle when window-system events
    // arrive (the X11 connection); -1 when closed or when the window has none.
    int eventDescriptor() const;
    // UI thread, open: the editor's own native child window (an X11 Window id, an HWND), for
    // hosts that are handed the widget; null when closed or offscreen.
    void* nativeWindow() const;
    // UI thread: draws the whole window again.
    void draw();

    // CControlListener; UI thread.
    void valueChanged(CDrawContext* context, CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // The window and the controls while open (null otherwise), for tests and formats.
    CFrame* getFrame() const { return frame; }
    COptionMenu* getWindowMenu() const { return isOpen() ? windowMenu : nullptr; }
    CAnimKnob* getKnob(int tag) const;
    CParamDisplay* getDisplay(int tag) const;
    // The picture at the current scale (the 1x one, which the editor holds for its whole
    // life, or the larger scale's, which it holds while open).
    CBitmap* getBackgroundBitmap() const;

    // A 1x length at the current scale, rounded half up as the artwork generator rounds.
    int scaled(int length) const { return (length * scaleHundredths.load() + 50) / 100; }
    CRect scaled(const CRect& r) const
    {
        return {scaled(r.left), scaled(r.top), scaled(r.right), scaled(r.bottom)};
    }

private:
    // UI thread, open: moves the controls of index as the plug-in now has it.
    void applyParameter(std::int32_t index, float value);
    // The picture's resource number at the current scale.
    int scaledResource(int resourceId) const;
    void buildControls();
    bool onUiThread() const { return std::this_thread::get_id() == uiThread.load(); }

    EditorController& controller;
    CFrame* frame = nullptr;
    COptionMenu* windowMenu = nullptr;
    CAnimKnob* knobs[kKnobCount] = {};
    CParamDisplay* displays[kKnobCount] = {};
    CBitmap* background = nullptr;        // 1x: its size times the scale is the editor's
    CBitmap* scaledBackground = nullptr;  // while open at a larger scale
    // Written by the UI thread (setScale, open), read by any (the size, the scale).
    std::atomic<int> scaleHundredths{100};
    void* parent = nullptr;      // UI thread: where the open editor's window is
    int reportedScale = 0;       // UI thread: from the window system, for the next idle; 0 none
    bool scaleChangedFlag = false;
    // Written by the UI thread (set last in open, cleared first in close), read by any.
    std::atomic<bool> openFlag{false};
    // UI thread: a bit per index whose gesture began and has not ended yet.
    std::uint32_t heldIndices = 0;

    // Written by the UI thread (constructor, open, idle), read by any: the thread whose
    // calls may touch controls.
    std::atomic<std::thread::id> uiThread;
    // Set by any thread (a bit per parameter index changed off the UI thread), taken by idle,
    // which reads the values from the controller: the plug-in stored each before telling.
    std::atomic<std::uint32_t> pendingIndices{0};
};
