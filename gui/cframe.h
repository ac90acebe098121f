// The top of a view tree: owns the views added to it and the platform window they are shown
// in, draws the background and the views into its pixel buffer, routes mouse input and runs
// the menus' pop-up lists. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gui/cview.h"
#include "gui/pixel_buffer.h"
#include "gui/platform/platform_window.h"

class CBitmap;
class COptionMenu;
class CPopupList;

class CFrame : public CView, private gui::PlatformEventHandler {
public:
    // Makes a visible child window of size at the native parent's top-left corner (an
    // offscreen window when parent is null). editor is kept for the views' use.
    CFrame(const CRect& size, void* parent, void* editor);
    ~CFrame() override;

    // The frame takes a reference; drawn opaque at the top-left corner under every view.
    bool setBackground(CBitmap* bitmap);
    // What shows where the window is larger than the background picture (a host may make
    // the window larger than the frame asked for); black unless set.
    void setBackgroundColor(const CColor& colour);
    // Called when the window system reports a new scale for the window (the owner decides
    // what to do; the frame only passes it on). May not delete the frame.
    void setScaleListener(std::function<void(double)> listener) { scaleListener = std::move(listener); }
    CBitmap* getBackground() const { return background; }
    // The frame takes ownership: it draws the view, routes mouse input to it and finally
    // forgets it.
    bool addView(CView* view);
    // Forgets the view unless withForget is false (then the caller owns it again).
    bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    int getNbViews() const { return static_cast<int>(views.size()); }
    CView* getView(int index) const;

    // Takes pending window-system events, then draws every dirty view.
    void idle();
    // What a host's run loop watches: readable when window-system events wait for idle; -1
    // when the window has no such descriptor (see PlatformWindow::eventDescriptor).
    int getEventDescriptor() const { return window ? window->eventDescriptor() : -1; }
    // The frame's native window (see PlatformWindow::nativeHandle).
    void* getNativeWindow() const { return window ? window->nativeHandle() : nullptr; }
    // Draws everything again and shows it.
    void draw(CDrawContext* context = nullptr) override;
    // Draws one view (with whatever lies under and over it) and shows it.
    void drawView(CView* view);

    void* getEditor() const { return editor; }
    const gui::PixelBuffer& getPixels() const { return pixels; }
    gui::PlatformWindow* getPlatformWindow() const { return window.get(); }

    // The window system's events for the frame's window.
    void handleEvent(const gui::PlatformEvent& event) { onPlatformEvent(event); }

    // Opens menu's pop-up list below its lower-left corner, closing any other.
    void openPopup(COptionMenu* menu);
    void closePopup();
    bool isPopupOpen() const { return popupList != nullptr; }
    const CPopupList* getPopupList() const { return popupList.get(); }
    gui::PlatformWindow* getPopupWindow() const { return popupWindow.get(); }

private:
    class PopupHandler : public gui::PlatformEventHandler {
    public:
        explicit PopupHandler(CFrame& f) : frame(f) {}
        void onPlatformEvent(const gui::PlatformEvent& event) override { frame.onPopupEvent(event); }

    private:
        CFrame& frame;
    };

    void onPlatformEvent(const gui::PlatformEvent& event) override;
    void onPopupEvent(const gui::PlatformEvent& event);
    void render(const CRect& area);
    void show(const CRect& area);
    void drawDirtyViews();
    void cancelMouse();
    CView* viewAt(const CPoint& where) const;
    void windowResized(int width, int height);

    void* editor;
    CBitmap* background = nullptr;
    std::vector<CView*> views;
    gui::PixelBuffer pixels;  // the frame's size, or the window's where that is larger
    CColor backgroundColor = kBlackCColor;
    std::function<void(double)> scaleListener;
    std::unique_ptr<gui::PlatformWindow> window;
    bool needsFullDraw = true;
    CView* mouseView = nullptr;  // the view following the pointer while a button is held

    PopupHandler popupHandler{*this};
    COptionMenu* popupMenu = nullptr;
    std::unique_ptr<CPopupList> popupList;
    std::unique_ptr<gui::PlatformWindow> popupWindow;
};
