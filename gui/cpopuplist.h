// The list a menu pops up: draws its entries (with a check mark beside the current one in
// kCheckStyle) and turns pointer events into a choice. Owned by the frame while open.
#pragma once

#include "gui/pixel_buffer.h"
#include "gui/platform/platform_window.h"

class COptionMenu;

class CPopupList {
public:
    explicit CPopupList(const COptionMenu& menu);

    // At the menu's 12-pixel text; a menu with larger text scales them all with it.
    static constexpr int rowHeight = 18;
    static constexpr int checkColumn = 16;  // left of the texts
    static constexpr int textMargin = 8;    // right of the texts

    enum class Outcome { stay, cancel, choose };
    // Pointer moves highlight the entry under them; a release on an entry chooses it (so
    // both click-click and press-drag-release work); a press outside the list cancels.
    Outcome handle(const gui::PlatformEvent& event, int& chosen);

    // The entry (separators counted) under a point of the list, -1 for none.
    int entryAt(const CPoint& where) const;
    // The rectangle of an entry in list coordinates.
    CRect entryRect(int index) const;

    int width() const { return pixels.width(); }
    int height() const { return pixels.height(); }
    const gui::PixelBuffer& image() const { return pixels; }

private:
    void render();
    // A length at the menu's text size: 12-pixel text keeps it as it is.
    int scaled(int length) const;

    const COptionMenu& menu;
    gui::PixelBuffer pixels;
    int highlighted = -1;
};
