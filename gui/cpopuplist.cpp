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

int listWidth(const COptionMenu& menu)
{
    gui::PixelBuffer scratch(1, 1);
    CDrawContext measure(scratch);
    int widest = 0;
    for (int i = 0; i < menu.getNbEntries(); ++i)
        widest = std::max(widest, measure.getStringWidth(menu.getEntry(i)));
    return std::max(menu.getViewSize().width(), CPopupList::checkColumn + widest + CPopupList::textMargin);
}

}  // namespace

CPopupList::CPopupList(const COptionMenu& m)
    : menu(m), pixels(listWidth(m), m.getNbEntries() * rowHeight + 2)
{
    render();
}

CRect CPopupList::entryRect(int index) const
{
    return CRect(1, 1 + index * rowHeight, width() - 1, 1 + (index + 1) * rowHeight);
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
        if (under != highlighted) {
            highlighted = under;
            render();
        }
        return Outcome::stay;
    }
    case gui::EventType::buttonPress:
        return inside ? Outcome::stay : Outcome::cancel;
    case gui::EventType::buttonRelease:
        chosen = entryAt(event.where);
        return chosen >= 0 ? Outcome::choose : Outcome::stay;
    case gui::EventType::cancel:
        return Outcome::cancel;
    case gui::EventType::expose:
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
            int top = row.top + (rowHeight - 6) / 2, left = row.left + 4;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    if (checkMark[y][x] == '#')
                        pixels.set(left + x, top + y, gui::toPixel(text));
        }
        context.setFontColor(text);
        context.drawString(menu.getEntry(i), CRect(checkColumn, row.top, row.right, row.bottom), kLeftText);
    }
}
