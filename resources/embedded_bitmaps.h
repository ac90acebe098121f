#pragma once
struct EmbeddedBitmap { const unsigned char* data; unsigned long size; };  // a whole .bmp file
EmbeddedBitmap findEmbeddedBitmap(int resourceId);  // 128, 129; {nullptr, 0} for any other id
