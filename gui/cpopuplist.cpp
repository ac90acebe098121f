/*
 * Lays out a menu's entries as equal rows in a pixel buffer of its own and turns pointer events
 * over them into an outcome for the caller. The buffer is sized once, at construction, from the
 * menu's entries and font, and is painted again whenever the highlighted row changes. Drawing and
 * hit testing share entryRect, so what is highlighted is what a release chooses. The menu is held
 * by reference and must outlive the list.
 */
#include "gui/cpopuplist.h"

#include <algorithm>

#include "gui/cdrawcontext.h"
#include "gui/coptionmenu.h"

namespace {

constexpr CColor listBack{0, 0, 0, 255};
constexpr CColor listText{255, 255, 255, 255};
constexpr CColor highlightBack{200, 200, 200, 255};
constexpr CColor highlightText{0, 0, 0, 255};
constexpr CColor separatorLine{120, 120, 120, 255};

// A tick, drawn in the text colour of its row.
constexpr const char* checkMark[] = {
    "......##",
    ".....##.",
    "#...##..",
    "##.##...",
    ".###....",
    "..#.....",
};

constexpr int kBaseTextSize = 12;

int textSize(const COptionMenu& menu) { return menu.getFontSize() > 0 ? menu.getFontSize() : kBaseTextSize; }

int scaledLength(const COptionMenu& menu, int length)
{
    // Adding half the divisor rounds to the nearest pixel: a row of 18 at text size 15 becomes
    // (270 + 6) / 12 = 23.
    return (length * textSize(menu) + kBaseTextSize / 2) / kBaseTextSize;
}

int listWidth(const COptionMenu& menu)
{
    // Measuring text needs a drawing context, and a context needs a buffer; nothing is drawn into
    // this one.
    gui::PixelBuffer scratch(1, 1);
    CDrawContext measure(scratch);
    measure.setFont(menu.getFont(), menu.getFontSize());
    int widest = 0;
    for (int i = 0; i < menu.getNbEntries(); ++i)
        widest = std::max(widest, measure.getStringWidth(menu.getEntry(i)));
    // The list is at least as wide as the menu itself, even when its texts are short.
    return std::max(menu.getViewSize().width(), scaledLength(menu, CPopupList::checkColumn) + widest +
                                                    scaledLength(menu, CPopupList::textMargin));
}

}  // namespace

CPopupList::CPopupList(const COptionMenu& m)
    : menu(m), pixels(listWidth(m), m.getNbEntries() * scaledLength(m, rowHeight) + 2)
{
    render();
}

int CPopupList::scaled(int length) const { return scaledLength(menu, length); }

CRect CPopupList::entryRect(int index) const
{
    int row = scaled(rowHeight);
    // Starts at 1 to stay inside the frame line. With rows of 18, entry 2 covers y from 37 up to
    // but not including 55.
    return CRect(1, 1 + index * row, width() - 1, 1 + (index + 1) * row);
}

int CPopupList::entryAt(const CPoint& where) const
{
    for (int i = 0; i < menu.getNbEntries(); ++i)
        if (entryRect(i).pointInside(where))
            return menu.isSeparator(i) ? -1 : i;
    return -1;
}

CPopupList::Outcome CPopupList::handle(const gui::PlatformEvent& event, int& chosen)
{
    bool inside = CRect(0, 0, width(), height()).pointInside(event.where);
    switch (event.type) {
    case gui::EventType::motion: {
        int under = entryAt(event.where);
        // Painting is skipped while the pointer stays on one row. Over a separator or the border
        // the entry is -1, which clears the highlight.
        if (under != highlighted) {
            highlighted = under;
            render();
        }
        return Outcome::stay;
    }
    case gui::EventType::buttonPress:
        // A press inside only keeps the list open; the choice waits for the release.
        return inside ? Outcome::stay : Outcome::cancel;
    case gui::EventType::buttonRelease:
        chosen = entryAt(event.where);
        // A release on a separator, on the border or outside the list leaves it open, so the
        // release of the click that opened it does not close it.
        return chosen >= 0 ? Outcome::choose : Outcome::stay;
    case gui::EventType::cancel:
        return Outcome::cancel;
    case gui::EventType::expose:
    case gui::EventType::resize:
    case gui::EventType::scaleChange:
        break;
    }
    return Outcome::stay;
}

void CPopupList::render()
{
    CDrawContext context(pixels);
    context.setFillColor(listBack);
    context.fillRect(CRect(0, 0, width(), height()));
    context.setFrameColor(highlightBack);
    context.drawRect(CRect(0, 0, width() - 1, height() - 1));
    bool marks = (menu.getStyle() & kCheckStyle) != 0;
    for (int i = 0; i < menu.getNbEntries(); ++i) {
        CRect row = entryRect(i);
        if (menu.isSeparator(i)) {
            context.setFrameColor(separatorLine);
            int y = (row.top + row.bottom) / 2;
            context.drawLine(CPoint(row.left + 2, y), CPoint(row.right - 3, y));
            continue;
        }
        CColor text = listText;
        if (i == highlighted) {
            context.setFillColor(highlightBack);
            context.fillRect(row);
            text = highlightText;
        }
        if (marks && i == menu.getCurrent()) {
            // The tick's cells grow with the text: each a square of `cell` pixels.
            int cell = std::max(1, scaled(1));
            int top = row.top + (row.height() - 6 * cell) / 2, left = row.left + scaled(4);
            for (int y = 0; y < 6 * cell; ++y)
                for (int x = 0; x < 8 * cell; ++x)
                    if (checkMark[y / cell][x / cell] == '#')
                        pixels.set(left + x, top + y, gui::toPixel(text));
        }
        context.setFont(menu.getFont(), menu.getFontSize());
        context.setFontColor(text);
        context.drawString(menu.getEntry(i), CRect(scaled(checkColumn), row.top, row.right, row.bottom), kLeftText);
    }
}
