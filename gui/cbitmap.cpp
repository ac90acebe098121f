/*
 * Decodes its pixels in the constructor and leaves clipping and copying to CDrawContext, where the
 * two draw methods differ only in the transparency flag.
 */
#include "gui/cbitmap.h"

#include <atomic>

#include "gui/bmp_decoder.h"
#include "gui/cdrawcontext.h"
#include "gui/platform/bitmap_resources.h"

namespace {
std::atomic<int> bitmapsAlive{0};
}

CBitmap::CBitmap(int resourceId)
{
    gui::ResourceBytes bytes = gui::findBitmapResource(resourceId);
    pixels = bytes.packed ? gui::decodePackedBmp(bytes.data, bytes.size) : gui::decodeBmp(bytes.data, bytes.size);
    // Counts the object even when decoding gave an empty buffer, since the destructor subtracts
    // one either way.
    ++bitmapsAlive;
}

CBitmap::CBitmap(const unsigned char* bmpData, std::size_t size) : pixels(gui::decodeBmp(bmpData, size))
{
    ++bitmapsAlive;
}

CBitmap::~CBitmap()
{
    --bitmapsAlive;
}

int CBitmap::liveCount()
{
    return bitmapsAlive.load();
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) const
{
    context->drawPixels(pixels, dest, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) const
{
    context->drawPixels(pixels, dest, offset, true);
}
