// What the kit tests share: a listener that records, and bitmaps made in memory.
#pragma once

#include <string>
#include <vector>

#include "bmp_files.h"
#include "gui/cbitmap.h"
#include "gui/ccontrol.h"

namespace test {

struct Change {
    int tag;
    float value;
    friend bool operator==(const Change&, const Change&) = default;
};

class RecordingListener : public CControlListener {
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        changes.push_back({control->getTag(), control->getValue()});
        gestures.push_back("change " + std::to_string(control->getTag()));
    }
    void controlBeginEdit(CControl* control) override { gestures.push_back("begin " + std::to_string(control->getTag())); }
    void controlEndEdit(CControl* control) override { gestures.push_back("end " + std::to_string(control->getTag())); }
    std::vector<Change> changes;
    std::vector<std::string> gestures;  // begin, change and end, in order
};

// A bitmap of width x height in one colour, with the top-left pixel pure white.
inline CBitmap* plainBitmap(int width, int height, gui::Pixel colour)
{
    gui::PixelBuffer p(width, height, colour);
    p.set(0, 0, 0xFFFFFF);
    std::vector<unsigned char> file = makeBmp(p, 24);
    return new CBitmap(file.data(), file.size());
}

// A film strip whose image k is filled with the colour k + 1 and has a pure white
// top-left pixel.
inline CBitmap* numberedStrip(int images, int side)
{
    gui::PixelBuffer p(side, images * side);
    for (int k = 0; k < images; ++k)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                p.set(x, k * side + y, (x == 0 && y == 0) ? 0xFFFFFF : gui::Pixel(k + 1));
    std::vector<unsigned char> file = makeBmp(p, 24);
    return new CBitmap(file.data(), file.size());
}

}  // namespace test
