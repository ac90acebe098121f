// A block of 32-bit pixels, row by row from the top: what the kit renders into and what a
// platform window uploads. Sized once; drawing never reallocates it.
#pragma once

#include <vector>

#include "gui/ccolor.h"

namespace gui {

class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height, Pixel fill = 0)
        : w(width > 0 && height > 0 ? width : 0), h(w > 0 ? height : 0), data(std::size_t(w) * h, fill)
    {
    }

    int width() const { return w; }
    int height() const { return h; }
    bool isEmpty() const { return data.empty(); }

    Pixel* row(int y) { return data.data() + std::size_t(y) * w; }
    const Pixel* row(int y) const { return data.data() + std::size_t(y) * w; }
    Pixel at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Pixel p) { row(y)[x] = p; }
    const std::vector<Pixel>& pixels() const { return data; }

private:
    int w = 0;
    int h = 0;
    std::vector<Pixel> data;
};

}  // namespace gui
