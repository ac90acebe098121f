// A picture the kit draws: decoded once into 32-bit pixels, reference-counted (the creator's
// reference, then remember/forget). UI thread only.
#pragma once

#include <cstddef>

#include "gui/creferencecounter.h"
#include "gui/crect.h"
#include "gui/pixel_buffer.h"

class CDrawContext;

class CBitmap : public CReferenceCounter {
public:
    // Loads the bitmap resource with this number from the library itself; a missing or
    // unreadable resource gives a 0 x 0 bitmap.
    explicit CBitmap(int resourceId);
    // Decodes a .bmp file (or packed bitmap) held in memory.
    CBitmap(const unsigned char* bmpData, std::size_t size);
    ~CBitmap() override;

    int getWidth() const { return pixels.width(); }
    int getHeight() const { return pixels.height(); }
    const gui::PixelBuffer& getPixels() const { return pixels; }

    // Draws the part of the bitmap from offset onwards into dest: opaque, or with pure white
    // letting what is underneath show through.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint()) const;
    void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint()) const;

    // How many bitmaps exist in the process: lets tests prove that opening and closing an
    // editor leaves none behind.
    static int liveCount();

private:
    gui::PixelBuffer pixels;
};
