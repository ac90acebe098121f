#pragma once
// A whole .bmp file, or (packed) one as tools/make_artwork.py packs the larger scales.
struct EmbeddedBitmap { const unsigned char* data; unsigned long size; bool packed; };
// 128, 129 at 1x; the same times 1000 plus the scale in hundredths for the larger scales
// (128200: the background at 2x); {nullptr, 0, false} for any other id.
EmbeddedBitmap findEmbeddedBitmap(int resourceId);
