// The zlib reader the larger scales' artwork and glyphs come through, and the packed bitmap
// form built on it: valid streams of each block kind, and damage that must give nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_files.h"
#include "gui/bmp_decoder.h"
#include "gui/inflate.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "grain grain grain grain voices" as Python's zlib wrote it: with fixed codes (level 9, a
// match of 18 bytes at distance 6) and as a stored block (level 0).
const Bytes kFixed = {0x78, 0xda, 0x4b, 0x2f, 0x4a, 0xcc, 0xcc, 0x53, 0x48, 0xc7, 0x20,
                      0xcb, 0xf2, 0x33, 0x93, 0x53, 0x8b, 0x01, 0xae, 0x0f, 0x0b, 0x4e};
const Bytes kStored = {0x78, 0x01, 0x01, 0x1e, 0x00, 0xe1, 0xff, 0x67, 0x72, 0x61, 0x69, 0x6e, 0x20, 0x67,
                       0x72, 0x61, 0x69, 0x6e, 0x20, 0x67, 0x72, 0x61, 0x69, 0x6e, 0x20, 0x67, 0x72, 0x61,
                       0x69, 0x6e, 0x20, 0x76, 0x6f, 0x69, 0x63, 0x65, 0x73, 0xae, 0x0f, 0x0b, 0x4e};
const std::string kText = "grain grain grain grain voices";

Bytes changed(Bytes bytes, std::size_t at, unsigned char value)
{
    bytes[at] = value;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

TEST(Inflate, ReadsValidStreamsAndRefusesDamagedOnes)
{
    struct Case {
        const char* what;
        Bytes stream;
        std::size_t limit;
        bool valid;
    };
    const Case cases[] = {
        {"fixed codes", kFixed, 1024, true},
        {"a stored block", kStored, 1024, true},
        {"exactly as large as allowed", kFixed, kText.size(), true},
        {"larger than allowed", kFixed, kText.size() - 1, false},
        {"not deflate", changed(kFixed, 0, 0x79), 1024, false},
        {"a header check that fails", changed(kFixed, 1, 0xdb), 1024, false},
        {"a preset dictionary", changed(kFixed, 1, 0xbb), 1024, false},
        {"a wrong checksum", changed(kFixed, kFixed.size() - 1, 0x4f), 1024, false},
        {"cut inside the codes", cut(kFixed, 12), 1024, false},
        {"cut inside the checksum", cut(kFixed, kFixed.size() - 2), 1024, false},
        {"a stored length without its complement", changed(kStored, 5, 0xe0), 1024, false},
        {"a reserved block type", changed(kFixed, 2, 0x07), 1024, false},
        {"nothing", {}, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes out = gui::inflateZlib(c.stream.data(), c.stream.size(), c.limit);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.valid ? kText : std::string());
    }
}

// The stored form of zlib, written here so the test needs no compressor.
Bytes storedStream(const Bytes& data)
{
    Bytes out = {0x78, 0x01, 0x01, static_cast<unsigned char>(data.size()), static_cast<unsigned char>(data.size() >> 8),
                 static_cast<unsigned char>(~data.size()), static_cast<unsigned char>(~data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t sum = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(sum >> shift));
    return out;
}

// As the artwork generator packs: the distance, then the file with its pixel bytes from
// that far on stored as differences.
Bytes packed(Bytes file, std::uint32_t distance)
{
    const std::size_t start = file[10] | file[11] << 8 | file[12] << 16 | std::size_t(file[13]) << 24;
    for (std::size_t i = file.size() - 1; distance > 0 && i >= start + distance; --i)
        file[i] = static_cast<unsigned char>(file[i] - file[i - distance]);
    Bytes out;
    test::put32(out, distance);
    const Bytes stream = storedStream(file);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

TEST(PackedBitmap, DecodesToThePictureWithOrWithoutDifferences)
{
    gui::PixelBuffer picture(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            picture.set(x, y, gui::Pixel((x * 30) << 16 | (y * 50) << 8 | (x + y) * 10));
    const Bytes file = test::makeBmp(picture, 8);
    for (std::uint32_t distance : {0u, 8u, 16u, 24u}) {
        SCOPED_TRACE(distance);
        const Bytes bytes = packed(file, distance);
        const gui::PixelBuffer out = gui::decodePackedBmp(bytes.data(), bytes.size());
        EXPECT_EQ(out.width(), 8);
        EXPECT_EQ(out.pixels(), picture.pixels());
    }
    Bytes damaged = packed(file, 8);
    damaged[20] ^= 0x40;  // inside the stream: the checksum no longer holds
    EXPECT_TRUE(gui::decodePackedBmp(damaged.data(), damaged.size()).isEmpty());
    EXPECT_TRUE(gui::decodePackedBmp(damaged.data(), 3).isEmpty());
}

}  // namespace
