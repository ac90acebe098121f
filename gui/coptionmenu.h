// A display that shows one of its text entries and, when clicked, lets the user pick another
// from a pop-up list opened at its lower-left corner.
#pragma once

#include <string>
#include <vector>

#include "gui/cparamdisplay.h"

class COptionMenu : public CParamDisplay {
public:
    // style kCheckStyle marks the current entry in the pop-up list. backgroundWhenClicked
    // is kept for the control's life and not drawn.
    COptionMenu(const CRect& size, CControlListener* listener, int tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, int style = 0);
    ~COptionMenu() override;

    // Appends the entry (index -1) or inserts it before index; "-" adds a separator line.
    bool addEntry(const char* text, int index = -1);
    int getNbEntries() const { return static_cast<int>(entries.size()); }
    // The entry's text (an index counting separators), or null.
    const char* getEntry(int index) const;
    bool isSeparator(int index) const;

    // Selects the entry if index names one (separators counted or not), else changes nothing.
    bool setCurrent(int index, bool countSeparator = true);
    // The selected entry's index, -1 if none; copies its text into text when given.
    int getCurrent(char* text = nullptr, bool countSeparator = true) const;
    // Stores the value; its integer part, when it is a valid entry index, selects that entry.
    void setValue(float v) override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, CButtonState buttons) override;

    // The pop-up list picked this entry (separators counted): select it, tell the listener.
    void takeChoice(int index);

private:
    int toCountingIndex(int index, bool countSeparator) const;

    std::vector<std::string> entries;
    int current = -1;
    CBitmap* backgroundWhenClicked;
};
