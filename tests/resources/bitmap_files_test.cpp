// The editor's two bitmaps as files and as embedded arrays: the file format the bitmap
// loaders read, the knob strip's frame geometry, and the background's boxes at the places
// the editor's controls are laid out on.
#include "resources/embedded_bitmaps.h"

#if VELTRANA_DECODE_SCALED
#include "gui/bmp_decoder.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kFramesPerStrip = 101;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    bool isWhite() const { return r == 255 && g == 255 && b == 255; }
    bool isBlack() const { return r == 0 && g == 0 && b == 0; }
    double luminance() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

std::vector<unsigned char> readFile(const std::string& name) {
    std::ifstream in(std::string(VELTRANA_RESOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of an uncompressed 8-bit Windows bitmap that the bitmap loaders rely on.
struct Bmp {
    std::vector<unsigned char> bytes;
    std::uint32_t fileSize = 0, pixelOffset = 0, headerSize = 0, compression = 0, imageSize = 0,
                  coloursUsed = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bitsPerPixel = 0;

    explicit Bmp(std::vector<unsigned char> data) : bytes(std::move(data)) {
        if (bytes.size() < 54) return;
        fileSize = u32(2);
        pixelOffset = u32(10);
        headerSize = u32(14);
        width = static_cast<std::int32_t>(u32(18));
        height = static_cast<std::int32_t>(u32(22));
        planes = u16(26);
        bitsPerPixel = u16(28);
        compression = u32(30);
        imageSize = u32(34);
        coloursUsed = u32(46);
    }

    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::size_t stride() const { return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

    Rgb paletteEntry(int index) const {
        const std::size_t at = 14 + headerSize + 4 * static_cast<std::size_t>(index);
        return {bytes[at + 2], bytes[at + 1], bytes[at]};  // stored blue, green, red, zero
    }
    // x from the left, y from the top; rows are stored bottom-up.
    Rgb pixel(int x, int y) const {
        const std::size_t row = static_cast<std::size_t>(height - 1 - y);
        return paletteEntry(bytes[pixelOffset + row * stride() + static_cast<std::size_t>(x)]);
    }
};

const Bmp& background() {
    static const Bmp bmp(readFile("background.bmp"));
    return bmp;
}

const Bmp& knobStrip() {
    static const Bmp bmp(readFile("knob_strip.bmp"));
    return bmp;
}

// ---------------------------------------------------------------------------------------
// File format

struct FileCase {
    const char* name;
    const Bmp& (*bmp)();
    int resourceId;
    int width, height;
};

const FileCase kFiles[] = {
    {"background.bmp", background, 128, 312, 192},
    {"knob_strip.bmp", knobStrip, 129, 32, 3232},
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class BitmapFile : public testing::TestWithParam<FileCase> {};

TEST_P(BitmapFile, IsAnUncompressedBottomUp256ColourBitmapOfItsSize) {
    const FileCase& c = GetParam();
    const Bmp& bmp = c.bmp();
    ASSERT_GE(bmp.bytes.size(), 54u + 1024u) << c.name;
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    EXPECT_EQ(bmp.fileSize, bmp.bytes.size());
    EXPECT_EQ(bmp.headerSize, 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height) << "positive: rows stored bottom-up";
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitsPerPixel, 8);
    EXPECT_EQ(bmp.compression, 0u) << "BI_RGB";
    EXPECT_EQ(bmp.coloursUsed, 256u);
    EXPECT_EQ(bmp.pixelOffset, 14u + 40u + 256u * 4u) << "the palette sits between header and pixels";
    const std::size_t pixelBytes = bmp.stride() * static_cast<std::size_t>(c.height);
    EXPECT_EQ(bmp.imageSize, pixelBytes);
    EXPECT_EQ(bmp.bytes.size(), bmp.pixelOffset + pixelBytes);
}

TEST_P(BitmapFile, IsEmbeddedByteForByteUnderItsResourceNumber) {
    const FileCase& c = GetParam();
    const EmbeddedBitmap embedded = findEmbeddedBitmap(c.resourceId);
    ASSERT_NE(embedded.data, nullptr);
    ASSERT_EQ(embedded.size, c.bmp().bytes.size());
    EXPECT_TRUE(std::equal(embedded.data, embedded.data + embedded.size, c.bmp().bytes.begin()));
}

INSTANTIATE_TEST_SUITE_P(Resources, BitmapFile, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 10); });

TEST(EmbeddedBitmaps, OtherResourceNumbersFindNothing) {
    for (int id : {-1, 0, 1, 127, 130, 256, 128 + 65536, 128100, 128199, 129350, 130200}) {
        const EmbeddedBitmap found = findEmbeddedBitmap(id);
        EXPECT_EQ(found.data, nullptr) << id;
        EXPECT_EQ(found.size, 0u) << id;
    }
}

#if VELTRANA_DECODE_SCALED
// ---------------------------------------------------------------------------------------
// The larger scales: packed, embedded under 1000 times the number plus the scale, and each
// of the size that scale gives, with the knob strip's frames discs on white and the display
// boxes of the background dark where the editor puts its displays at that scale.

TEST(ScaledArtwork, EachScaleIsEmbeddedPackedAtItsSize) {
    struct Scale {
        int hundredths, width, height, knob;
    };
    const Scale scales[] = {{125, 390, 240, 40}, {150, 468, 288, 48}, {175, 546, 336, 56},
                            {200, 624, 384, 64}, {250, 780, 480, 80}, {300, 936, 576, 96}};
    for (const Scale& s : scales) {
        SCOPED_TRACE(s.hundredths);
        const EmbeddedBitmap face = findEmbeddedBitmap(128000 + s.hundredths);
        const EmbeddedBitmap strip = findEmbeddedBitmap(129000 + s.hundredths);
        ASSERT_TRUE(face.data && face.packed && strip.data && strip.packed);
        const gui::PixelBuffer background = gui::decodePackedBmp(face.data, face.size);
        const gui::PixelBuffer knobs = gui::decodePackedBmp(strip.data, strip.size);
        ASSERT_EQ(background.width(), s.width);
        ASSERT_EQ(background.height(), s.height);
        ASSERT_EQ(knobs.width(), s.knob);
        ASSERT_EQ(knobs.height(), s.knob * kFramesPerStrip);
        for (int k = 0; k < kFramesPerStrip; ++k) {
            const int top = k * s.knob, last = s.knob - 1;
            for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
                ASSERT_EQ(knobs.at(x, top + y), 0xFFFFFFu) << "frame " << k;
            ASSERT_NE(knobs.at(s.knob / 2, top + s.knob / 2), 0xFFFFFFu) << "frame " << k;
        }
        // The Coarse display's box, (124, 80) to (171, 96) at 1x: dark inside, at its place.
        auto at = [&](int v) { return (v * s.hundredths + 50) / 100; };
        const gui::Pixel inside = background.at(at(130), at(88));
        EXPECT_LT(inside & 0xFF, 40u);
        EXPECT_GT(background.at(at(124) - 2, at(88)) & 0xFF, 150u) << "the face left of the box";
    }
}
#endif

// ---------------------------------------------------------------------------------------
// Knob strip: 101 frames of 32 x 32, frame k at rows 32k to 32k + 31

constexpr int kFrames = 101;
constexpr int kFrameSize = 32;
constexpr double kCentre = 16.0;  // between pixels 15 and 16, in pixel-edge coordinates

double distanceFromCentre(int x, int y) { return std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre); }

TEST(KnobStrip, EveryFrameIsADiscWithoutWhiteOnAWhiteGround) {
    const Bmp& strip = knobStrip();
    ASSERT_EQ(strip.height, kFrames * kFrameSize);
    for (int k = 0; k < kFrames; ++k) {
        const int top = k * kFrameSize;
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
            EXPECT_TRUE(strip.pixel(x, top + y).isWhite()) << "frame " << k << " corner " << x << "," << y;
        EXPECT_FALSE(strip.pixel(15, top + 15).isWhite()) << "frame " << k;
        for (int y = 0; y < kFrameSize; ++y) {
            for (int x = 0; x < kFrameSize; ++x) {
                const double r = distanceFromCentre(x, y);
                const Rgb c = strip.pixel(x, top + y);
                if (r <= 14.5) {
                    EXPECT_FALSE(c.isWhite()) << "frame " << k << " inside at " << x << "," << y;
                } else if (r >= 16.3) {
                    EXPECT_TRUE(c.isWhite()) << "frame " << k << " outside at " << x << "," << y << " " << c;
                }
            }
        }
    }
}

// The pointer is the darkest part of each frame: its dark pixels lie along one ray from the
// centre at -135 + 2.7k degrees, measured clockwise from straight up, and their centroid,
// weighted by darkness, gives that angle closer than to any other frame's.
TEST(KnobStrip, PointerTurnsClockwiseFromLowerLeftToLowerRight) {
    constexpr double kDark = 48.0;  // the knob's own shading stays well above this
    const Bmp& strip = knobStrip();
    for (int k = 0; k < kFrames; ++k) {
        const double expected = -135.0 + 2.7 * k;
        const double a = expected * std::numbers::pi / 180.0;
        const double dx = std::sin(a), dy = -std::cos(a);  // y grows downwards
        double sumX = 0, sumY = 0, farthest = 0;
        int dark = 0;
        for (int y = 0; y < kFrameSize; ++y) {
            for (int x = 0; x < kFrameSize; ++x) {
                const double weight = kDark - strip.pixel(x, k * kFrameSize + y).luminance();
                if (weight <= 0) continue;
                const double px = x + 0.5 - kCentre, py = y + 0.5 - kCentre;
                const double along = px * dx + py * dy, across = -px * dy + py * dx;
                EXPECT_GT(along, 0.0) << "frame " << k << " dark pixel behind the centre at " << x << "," << y;
                EXPECT_LE(std::abs(across), 2.0) << "frame " << k << " dark pixel off the pointer at " << x << "," << y;
                sumX += weight * px;
                sumY += weight * py;
                farthest = std::max(farthest, along);
                ++dark;
            }
        }
        ASSERT_GE(dark, 8) << "frame " << k << " has no pointer";
        EXPECT_GE(farthest, 7.5) << "frame " << k << ": the pointer reaches from the centre outwards";
        const double measured = std::atan2(sumX, -sumY) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(measured, expected, 1.35) << "frame " << k << ": within half a step of the next frame";
    }
}

// ---------------------------------------------------------------------------------------
// Background: boxes are inclusive (x0, y0, x1, y1); knob rectangles exclude right and bottom.

struct Box {
    const char* what;
    int x0, y0, x1, y1;
};

const Box kOutlines[] = {
    {"left panel", 4, 28, 112, 171},
    {"Window menu", 8, 48, 108, 64},
    {"GrainSize display", 34, 142, 82, 158},
    {"Coarse display", 124, 80, 171, 96},
    {"Feedback display", 183, 80, 231, 96},
    {"DryWet display", 251, 80, 299, 96},
    {"Fine display", 124, 155, 171, 171},
    {"NumVoices display", 183, 155, 231, 171},
    {"Spread display", 251, 155, 299, 171},
};

const Box kKnobAreas[] = {
    {"NumVoices", 192, 120, 223, 151}, {"GrainSize", 42, 107, 73, 138}, {"Coarse", 132, 44, 163, 75},
    {"Fine", 132, 120, 163, 151},      {"Feedback", 192, 44, 223, 75},  {"DryWet", 260, 44, 291, 75},
    {"Spread", 260, 120, 291, 151},
};

const Box kLabels[] = {
    {"Window:", 8, 33, 77, 43},     {"GrainSize", 11, 92, 103, 102}, {"Coarse", 117, 28, 177, 42},
    {"FB", 197, 28, 216, 42},       {"Dry/Wet", 236, 28, 308, 42},   {"Fine", 129, 105, 168, 115},
    {"Voices", 176, 105, 236, 115}, {"Stereo", 245, 105, 305, 115},
};

// Plain face: light, neutral grey.
void expectPlainFace(const Bmp& bmp, int x, int y, const char* what) {
    const Rgb c = bmp.pixel(x, y);
    EXPECT_TRUE(c.r == c.g && c.g == c.b && c.r >= 170 && c.r <= 235)
        << what << " at " << x << "," << y << " is " << c;
}

TEST(Background, OutlinesAreBlackAtTheirPlaces) {
    const Bmp& bmp = background();
    for (const Box& b : kOutlines) {
        for (int x = b.x0; x <= b.x1; ++x) {
            EXPECT_TRUE(bmp.pixel(x, b.y0).isBlack()) << b.what << " top at x " << x;
            EXPECT_TRUE(bmp.pixel(x, b.y1).isBlack()) << b.what << " bottom at x " << x;
        }
        for (int y = b.y0; y <= b.y1; ++y) {
            EXPECT_TRUE(bmp.pixel(b.x0, y).isBlack()) << b.what << " left at y " << y;
            EXPECT_TRUE(bmp.pixel(b.x1, y).isBlack()) << b.what << " right at y " << y;
        }
    }
}

// The knobs' transparent corners show what lies under them, so nothing may be drawn there
// but the face with its gentle top-to-bottom shading: no edge between neighbouring pixels.
TEST(Background, KnobAreasArePlainFace) {
    const Bmp& bmp = background();
    for (const Box& b : kKnobAreas) {
        for (int y = b.y0; y <= b.y1; ++y) {
            for (int x = b.x0; x <= b.x1; ++x) {
                expectPlainFace(bmp, x, y, b.what);
                const int left = bmp.pixel(std::max(x - 1, b.x0), y).r, above = bmp.pixel(x, std::max(y - 1, b.y0)).r;
                EXPECT_LE(std::abs(bmp.pixel(x, y).r - left), 3) << b.what << " at " << x << "," << y;
                EXPECT_LE(std::abs(bmp.pixel(x, y).r - above), 3) << b.what << " at " << x << "," << y;
            }
        }
    }
}

// Each label has black lettering in its box and none spilling out: the ring of pixels just
// around the box is plain face.
TEST(Background, LabelsAreBlackAndStayInTheirBoxes) {
    const Bmp& bmp = background();
    for (const Box& b : kLabels) {
        int black = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) black += bmp.pixel(x, y).isBlack();
        EXPECT_GE(black, 10) << b.what;
        for (int x = b.x0 - 1; x <= b.x1 + 1; ++x) {
            expectPlainFace(bmp, x, b.y0 - 1, b.what);
            expectPlainFace(bmp, x, b.y1 + 1, b.what);
        }
        for (int y = b.y0; y <= b.y1; ++y) {
            expectPlainFace(bmp, b.x0 - 1, y, b.what);
            expectPlainFace(bmp, b.x1 + 1, y, b.what);
        }
    }
}

}  // namespace
