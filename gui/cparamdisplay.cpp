/*
 * Turns the control's value into text and paints it in layers: fill, bitmap, outline, then the
 * text. The box and text steps are separate so that a derived class can reuse them with text of
 * its own.
 */
#include "gui/cparamdisplay.h"

#include <cstdio>

#include "gui/cbitmap.h"

CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bitmap, int s) : CControl(r, nullptr, 0, bitmap), style(s) {}

void CParamDisplay::getDisplayText(char text[textCapacity]) const
{
    // Leaves an empty string if the converter writes nothing. Without a converter, 0.5 shows as
    // "0.50".
    text[0] = 0;
    if (stringConvert)
        stringConvert(value, text);
    else
        std::snprintf(text, textCapacity, "%2.2f", static_cast<double>(value));
    text[textCapacity - 1] = 0;
}

void CParamDisplay::drawBox(CDrawContext* context)
{
    if (!transparency) {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if (background) {
        if (transparency)
            background->drawTransparent(context, size);
        else
            background->draw(context, size);
    }
    // Drawn after the fill and the bitmap, which would otherwise cover the outline.
    if (!(style & kNoFrame)) {
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
}

void CParamDisplay::drawText(CDrawContext* context, const char* text)
{
    context->setFont(font, fontSize, txtFace);
    context->setFontColor(fontColor);
    context->drawString(text, size, kCenterText);
}

void CParamDisplay::draw(CDrawContext* context)
{
    char text[textCapacity];
    getDisplayText(text);
    drawBox(context);
    drawText(context, text);
    setDirty(false);
}
