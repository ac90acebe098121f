// A box that shows its value as text: filled in the back colour, outlined in the frame
// colour, the text made by a string converter and drawn centred in the font colour.
#pragma once

#include "gui/ccolor.h"
#include "gui/ccontrol.h"
#include "gui/cdrawcontext.h"

// Style bits of displays and menus.
enum : int {
    kNoFrame = 1 << 0,     // no outline
    kCheckStyle = 1 << 10, // menus: the pop-up list marks the current entry
};

class CParamDisplay : public CControl {
public:
    // Writes the text for value into text (256 bytes, empty on entry).
    using StringConvert = void (*)(float value, char* text);
    static constexpr int textCapacity = 256;

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int style = 0);

    void draw(CDrawContext* context) override;

    void setStringConvert(StringConvert convert) { stringConvert = convert; }
    void setFont(CFont f) { font = f; }
    // Text height in pixels; 0 (the default) is the kit's 12.
    void setFontSize(int pixels) { fontSize = pixels; }
    int getFontSize() const { return fontSize; }
    void setTxtFace(int face) { txtFace = face; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setBackColor(const CColor& c) { backColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    CFont getFont() const { return font; }
    int getTxtFace() const { return txtFace; }
    CColor getFontColor() const { return fontColor; }
    CColor getBackColor() const { return backColor; }
    CColor getFrameColor() const { return frameColor; }
    int getStyle() const { return style; }

    // The text the display shows for its value now.
    void getDisplayText(char text[textCapacity]) const;

protected:
    void drawBox(CDrawContext* context);
    void drawText(CDrawContext* context, const char* text);

    StringConvert stringConvert = nullptr;
    CFont font = kSystemFont;
    int fontSize = 0;
    int txtFace = kNormalFace;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    int style;
};
