/*
 * Keeps a list of text entries and at most one selection, drawn as the display's text in place of
 * a formatted value. A left click hands the menu to its frame, which opens the pop-up list, and
 * the pick comes back through takeChoice. Every selection goes through setCurrent, so the selected
 * index is either -1 or names an entry that is not a separator.
 */
#include "gui/coptionmenu.h"

#include <cstring>

#include "gui/cbitmap.h"
#include "gui/cframe.h"

COptionMenu::COptionMenu(const CRect& r, CControlListener* l, int t, CBitmap* bitmap, CBitmap* clicked, int s)
    : CParamDisplay(r, bitmap, s), backgroundWhenClicked(clicked)
{
    // The base constructor takes no listener or tag and hands on null and 0, so both are filled in
    // here.
    listener = l;
    tag = t;
    if (backgroundWhenClicked)
        backgroundWhenClicked->remember();
}

COptionMenu::~COptionMenu()
{
    if (backgroundWhenClicked)
        backgroundWhenClicked->forget();
}

bool COptionMenu::addEntry(const char* text, int index)
{
    if (text == nullptr)
        return false;
    if (index < 0 || index >= getNbEntries()) {
        entries.emplace_back(text);
    } else {
        entries.insert(entries.begin() + index, text);
        // An insertion at or before the selection moves that entry down one, so the index follows
        // it; -1 stays -1.
        if (current >= index)
            ++current;
    }
    return true;
}

const char* COptionMenu::getEntry(int index) const
{
    return index >= 0 && index < getNbEntries() ? entries[std::size_t(index)].c_str() : nullptr;
}

bool COptionMenu::isSeparator(int index) const
{
    const char* text = getEntry(index);
    return text && std::strcmp(text, "-") == 0;
}

int COptionMenu::toCountingIndex(int index, bool countSeparator) const
{
    if (countSeparator)
        return index;
    // Walks the entries, counting down on those that are not separators: with "A", "-", "B", index
    // 1 gives 2. An index past the last one gives -1.
    for (int i = 0; i < getNbEntries(); ++i) {
        if (isSeparator(i))
            continue;
        if (index-- == 0)
            return i;
    }
    return -1;
}

bool COptionMenu::setCurrent(int index, bool countSeparator)
{
    int i = toCountingIndex(index, countSeparator);
    if (i < 0 || i >= getNbEntries() || isSeparator(i))
        return false;
    if (i != current)
        setDirty(true);
    current = i;
    return true;
}

int COptionMenu::getCurrent(char* text, bool countSeparator) const
{
    if (text)
        std::strcpy(text, current >= 0 ? entries[std::size_t(current)].c_str() : "");
    if (countSeparator || current < 0)
        return current;
    // The reverse of toCountingIndex: with "A", "-", "B" and entry 2 selected, the result is 1.
    int index = 0;
    for (int i = 0; i < current; ++i)
        index += isSeparator(i) ? 0 : 1;
    return index;
}

void COptionMenu::setValue(float v)
{
    CControl::setValue(v);
    // Truncated toward zero, so (-1, 0) still names entry 0; compared as a float first, since
    // a host may send values (huge ones, NaN) that no int can hold.
    if (v > -1.0f && v < float(getNbEntries()))
        setCurrent(static_cast<int>(v));
}

void COptionMenu::draw(CDrawContext* context)
{
    drawBox(context);
    drawText(context, current >= 0 ? entries[std::size_t(current)].c_str() : "");
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(const CPoint&, CButtonState buttons)
{
    if (!(buttons & kLButton) || getNbEntries() == 0 || frame == nullptr)
        return kMouseEventNotHandled;
    frame->openPopup(this);
    // The frame's pop-up window takes the pointer events from here on, so this view asks for no
    // moves or release.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::takeChoice(int index)
{
    // Picking the entry already selected still succeeds and so still reaches the listener; a
    // separator or an invalid index does not.
    if (!setCurrent(index))
        return;
    beginEdit();
    notifyListener();
    endEdit();
}
