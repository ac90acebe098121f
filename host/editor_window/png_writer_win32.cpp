// PNG for builds without libpng (Windows, cross-built here, has none): 8-bit RGB, the image
// data in stored deflate blocks. Files are larger than libpng's, but any PNG reader decodes
// them to the same pixels, and no compression library is needed.
#include "host/editor_window/editor_window.h"

#include "host/support/host_error.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& body)
{
    putBig32(file, std::uint32_t(body.size()));
    const std::size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    putBig32(file, crc32(file.data() + typeAt, body.size() + 4));
}

// The zlib stream of the filtered rows (filter type 0 before each row), uncompressed.
std::vector<std::uint8_t> zlibStored(const RgbImage& image)
{
    std::vector<std::uint8_t> raw;
    const std::size_t rowBytes = std::size_t(image.width) * 3;
    raw.reserve((rowBytes + 1) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto* row = image.pixels.data() + rowBytes * std::size_t(y);
        raw.insert(raw.end(), row, row + rowBytes);
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    constexpr std::size_t kBlock = 65535;  // the largest stored block
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(length));
        z.push_back(std::uint8_t(length >> 8));
        z.push_back(std::uint8_t(~length));
        z.push_back(std::uint8_t(~length >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    return z;
}

}  // namespace

void writePng(const std::string& path, const std::string& shownName, const RgbImage& image)
{
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, std::uint32_t(image.width));
    putBig32(header, std::uint32_t(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", zlibStored(image));
    putChunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        failFile(shownName + ": cannot write the PNG");
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written)
        failFile(shownName + ": cannot write the PNG");
}
