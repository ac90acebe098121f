/*
 * Builds small .bmp files in memory with test::makeBmp and hands them to gui::decodeBmp. Whole
 * files must give back the picture they were made from, in each layout of the parameter table;
 * copies with a field changed or the end cut off must give an empty buffer. The last test leaves
 * decoding aside and follows CBitmap's reference count through its live-object counter.
 */
#include <gtest/gtest.h>

#include "bmp_files.h"
#include "gui/bmp_decoder.h"
#include "gui/cbitmap.h"

namespace {

// A 5 x 3 picture: odd width so 8- and 24-bit rows both need padding, distinct rows so a
// flipped image shows.
gui::PixelBuffer sample()
{
    gui::PixelBuffer p(5, 3);
    // No channel carries into the next: the largest pixel is 0x306090 + 0x040404 = 0x346494. The
    // three channels also differ, so swapped red and blue would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            p.set(x, y, gui::Pixel(0x102030 * (y + 1) + 0x010101 * x));
    return p;
}

struct Layout {
    const char* name;
    int bits;
    bool topDown;
    bool packed;
};

class BmpLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(BmpLayouts, DecodesEveryPixelInPlace)
{
    const Layout& l = GetParam();
    gui::PixelBuffer image = sample();
    std::vector<unsigned char> file = test::makeBmp(image, l.bits, l.topDown, l.packed);
    gui::PixelBuffer decoded = gui::decodeBmp(file.data(), file.size());
    ASSERT_EQ(decoded.width(), 5);
    ASSERT_EQ(decoded.height(), 3);
    EXPECT_EQ(decoded.pixels(), image.pixels());
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, BmpLayouts,
                         ::testing::Values(Layout{"palette_bottom_up", 8, false, false},
                                           Layout{"palette_top_down", 8, true, false},
                                           Layout{"truecolour_bottom_up", 24, false, false},
                                           Layout{"truecolour_top_down", 24, true, false},
                                           Layout{"packed_resource_palette", 8, false, true},
                                           Layout{"packed_resource_truecolour", 24, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpDecoder, RefusesDamagedOrUnsupportedData)
{
    std::vector<unsigned char> good = test::makeBmp(sample(), 8);
    // at and value overwrite one byte, keep is the number of bytes left. In the offset case 0xFF
    // turns 14 + 40 + 1024 = 1078 (0x0436) into 0xFF36, far past the file's 1102 bytes.
    struct Damage {
        const char* what;
        std::size_t at;
        unsigned char value;
        std::size_t keep;
    } cases[] = {
        {"cut in the pixels", 0, 0, good.size() - 1},
        {"cut in the palette", 0, 0, 14 + 40 + 100},
        {"run-length compressed", 14 + 16, 1, good.size()},
        {"4 bits per pixel", 14 + 14, 4, good.size()},
        {"zero width", 14 + 4, 0, good.size()},
        {"pixel offset past the end", 10 + 1, 0xFF, good.size()},
    };
    for (const Damage& d : cases) {
        std::vector<unsigned char> bad(good.begin(), good.begin() + std::ptrdiff_t(d.keep));
        // Position 0 stands for a pure cut, so this table cannot damage the first byte.
        if (d.at)
            bad[d.at] = d.value;
        if (std::string(d.what) == "zero width")
            bad[14 + 4] = bad[14 + 5] = bad[14 + 6] = bad[14 + 7] = 0;
        EXPECT_TRUE(gui::decodeBmp(bad.data(), bad.size()).isEmpty()) << d.what;
    }
    EXPECT_TRUE(gui::decodeBmp(nullptr, 0).isEmpty());
}

TEST(BmpDecoder, PaletteIndexBeyondTheColoursUsedIsRefused)
{
    gui::PixelBuffer two(2, 1);
    two.set(1, 0, 0xFFFFFF);
    std::vector<unsigned char> file = test::makeBmp(two, 8);
    file[14 + 32] = 1;  // only one palette colour declared, but index 1 is used
    EXPECT_TRUE(gui::decodeBmp(file.data(), file.size()).isEmpty());
}

TEST(Bitmap, UnknownResourceIsEmptyAndReferenceCountingDeletesWithTheLastForget)
{
    // The counter spans the whole program, so compare with its earlier value rather than with 0.
    int before = CBitmap::liveCount();
    auto* bitmap = new CBitmap(4711);
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    bitmap->remember();
    EXPECT_EQ(bitmap->getNbReference(), 2);
    bitmap->forget();
    EXPECT_EQ(CBitmap::liveCount(), before + 1);
    bitmap->forget();
    // bitmap is deleted by now; only the static counter may be asked.
    EXPECT_EQ(CBitmap::liveCount(), before);
}

}  // namespace
