/*
 * Unpacks a zlib stream held in memory into a byte vector. inflateZlib checks the header, lets an
 * Inflater decode block after block from a BitReader, and then compares the output's Adler-32 sum
 * with the stored one. The two Huffman-coded block types differ only in where their code lengths
 * come from and share the same symbol loop. Decoding functions report bad input by returning false
 * or -1, which ends the whole run, and output is checked against the size limit before it grows.
 */
#include "gui/inflate.h"

#include <array>
#include <cstdint>

namespace gui {
namespace {

// Reads bits least significant first, as deflate packs them; past the end it reads zeros and
// remembers the overrun, which makes the stream invalid.
class BitReader {
public:
    BitReader(const unsigned char* d, std::size_t n) : data(d), size(n) {}

    unsigned bits(int count)
    {
        // Loads a byte only when the request needs it, so fewer than 8 bits are left over after
        // each call. The largest request, 16 bits, then needs at most 23 bits of the 32-bit
        // buffer.
        while (held < count) {
            unsigned byte = 0;
            if (position < size)
                byte = data[position];
            else
                overrun = true;
            // Advances past the end as well, so the offset also counts the zero bytes made up
            // there.
            ++position;
            buffer |= std::uint32_t(byte) << held;
            held += 8;
        }
        unsigned value = buffer & ((1u << count) - 1u);
        buffer >>= count;
        held -= count;
        return value;
    }
    void alignToByte()
    {
        // What is held is always the rest of a byte already taken, so dropping it moves to the
        // next byte boundary.
        buffer = 0;
        held = 0;
    }
    bool readBytes(std::size_t count, std::vector<unsigned char>& out)
    {
        // Copies straight from the data and ignores held bits, so the reader must be at a byte
        // boundary with none held.
        if (position + count > size)
            return false;
        out.insert(out.end(), data + position, data + position + count);
        position += count;
        return true;
    }
    std::size_t offset() const { return position; }
    bool failed() const { return overrun; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t position = 0;
    std::uint32_t buffer = 0;
    int held = 0;
    bool overrun = false;
};

constexpr int kMaxBits = 15;

// A canonical Huffman code as counts per length and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> counts{};
    std::array<std::uint16_t, 288> symbols{};

    // False for an over-subscribed set of lengths; an incomplete one is allowed (a single
    // distance code, for one).
    bool build(const std::uint8_t* lengths, int n)
    {
        counts.fill(0);
        for (int i = 0; i < n; ++i)
            ++counts[lengths[i]];
        // Length 0 marks an unused symbol, which must not take up code space.
        counts[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            // Counts the codes still free at each length: every free one splits in two at the
            // next. Lengths 1, 2, 2 leave 1 and then 0; lengths 1, 1, 1 give -1 and are refused.
            left = left * 2 - counts[len];
            if (left < 0)
                return false;
        }
        std::array<std::uint16_t, kMaxBits + 2> offsets{};
        // Each length's symbols start where the shorter ones end. Filling in symbol order then
        // gives the canonical order within a length.
        for (int len = 1; len <= kMaxBits; ++len)
            offsets[len + 1] = std::uint16_t(offsets[len] + counts[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0)
                symbols[offsets[lengths[i]]++] = std::uint16_t(i);
        return true;
    }

    // -1 for a code that is not in the table.
    int decode(BitReader& in) const
    {
        // first is the lowest code of the current length and index the position of its symbol.
        // With lengths 1, 2, 2 for symbols 0 to 2, the bits 1, 0 fail at length 1; at length 2
        // both code and first are 2, so the result is symbols[1], which is 1.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int(in.bits(1));
            int count = counts[len];
            if (code - first < count)
                return symbols[std::size_t(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }
};

// Each symbol gives a base and a number of extra bits to add. Index 9 has base 13 and 1 extra bit,
// so it covers lengths 13 and 14.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                             33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflater {
public:
    Inflater(BitReader& reader, std::vector<unsigned char>& output, std::size_t limit)
        : in(reader), out(output), maxSize(limit)
    {
    }

    bool run()
    {
        bool last = false;
        while (!last) {
            last = in.bits(1) != 0;
            bool ok = false;
            switch (in.bits(2)) {
            case 0: ok = stored(); break;
            case 1: ok = fixedBlock(); break;
            case 2: ok = dynamicBlock(); break;
            default: ok = false; break;
            }
            // Past the end the reader supplies zeros, which may decode as a valid block, so the
            // overrun is tested separately.
            if (!ok || in.failed())
                return false;
        }
        return true;
    }

private:
    bool stored()
    {
        in.alignToByte();
        // The length is followed by its ones' complement. These 32 bits start on a byte boundary
        // and leave no bits held, as readBytes requires.
        unsigned len = in.bits(16), complement = in.bits(16);
        if ((len ^ 0xFFFFu) != complement || out.size() + len > maxSize)
            return false;
        return in.readBytes(len, out);
    }

    bool fixedBlock()
    {
        std::uint8_t lengths[288 + 30];
        for (int i = 0; i < 288; ++i)
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        // Only 30 of the 32 possible 5-bit codes are assigned; decode returns -1 for the other
        // two.
        for (int i = 0; i < 30; ++i)
            lengths[288 + i] = 5;
        Huffman literals, distances;
        literals.build(lengths, 288);
        distances.build(lengths + 288, 30);
        return codes(literals, distances);
    }

    bool dynamicBlock()
    {
        int literalCount = int(in.bits(5)) + 257, distanceCount = int(in.bits(5)) + 1, codeCount = int(in.bits(4)) + 4;
        // The count fields can express up to 288 and 32, more than the array of lengths holds.
        if (literalCount > 286 || distanceCount > 30)
            return false;
        static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::uint8_t lengths[286 + 30] = {};
        // The code-length code's own lengths arrive in this fixed order; those not sent stay 0,
        // meaning unused.
        for (int i = 0; i < codeCount; ++i)
            lengths[order[i]] = std::uint8_t(in.bits(3));
        Huffman lengthCode;
        if (!lengthCode.build(lengths, 19))
            return false;
        int total = literalCount + distanceCount;
        // The array can be overwritten because lengthCode has already been built from it. Literal
        // and distance lengths form one sequence, so a repeat may run from the first group into
        // the second.
        for (int i = 0; i < total;) {
            int symbol = lengthCode.decode(in);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[i++] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            int times = 0;
            if (symbol == 16) {
                // Symbol 16 repeats the previous length, and at the start there is none.
                if (i == 0)
                    return false;
                repeated = lengths[i - 1];
                times = 3 + int(in.bits(2));
            } else if (symbol == 17) {
                times = 3 + int(in.bits(3));
            } else {
                // Symbol 18 writes 11 to 138 zeros, symbol 17 above 3 to 10.
                times = 11 + int(in.bits(7));
            }
            if (i + times > total)
                return false;
            while (times-- > 0)
                lengths[i++] = repeated;
        }
        if (lengths[256] == 0)
            return false;  // no end of block
        Huffman literals, distances;
        if (!literals.build(lengths, literalCount) || !distances.build(lengths + literalCount, distanceCount))
            return false;
        return codes(literals, distances);
    }

    bool codes(const Huffman& literals, const Huffman& distances)
    {
        for (;;) {
            int symbol = literals.decode(in);
            // Without the overrun test, the zeros read past the end could go on decoding as
            // symbols until the size limit.
            if (symbol < 0 || in.failed())
                return false;
            if (symbol < 256) {
                if (out.size() >= maxSize)
                    return false;
                out.push_back(static_cast<unsigned char>(symbol));
                continue;
            }
            if (symbol == 256)
                return true;
            // Symbols from 257 up are match lengths. The code can hold 286 and 287, which have no
            // table entry.
            symbol -= 257;
            if (symbol >= 29)
                return false;
            std::size_t length = kLengthBase[symbol] + in.bits(kLengthExtra[symbol]);
            int code = distances.decode(in);
            if (code < 0 || code >= 30)
                return false;
            std::size_t distance = kDistanceBase[code] + in.bits(kDistanceExtra[code]);
            // A match may not reach back before the first output byte, nor take the output over
            // the limit.
            if (distance > out.size() || out.size() + length > maxSize)
                return false;
            std::size_t from = out.size() - distance;
            // With distance 1 and length 5, the last byte is repeated five times, since each copy
            // reads the byte just written.
            for (std::size_t k = 0; k < length; ++k)
                out.push_back(out[from + k]);  // may overlap what it writes: byte by byte
        }
    }

    BitReader& in;
    std::vector<unsigned char>& out;
    std::size_t maxSize;
};

std::uint32_t adler32(const std::vector<unsigned char>& bytes)
{
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        // Reducing at every byte keeps both sums below 65521, so neither can overflow. The single
        // byte 97 gives a = 98 and b = 98.
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

}  // namespace

// Returns an empty vector on any failure; a valid stream of no bytes gives the same result.
std::vector<unsigned char> inflateZlib(const unsigned char* data, std::size_t size, std::size_t maxSize)
{
    std::vector<unsigned char> out;
    // Header: deflate with a window of at most 32 KiB, no preset dictionary, a valid check.
    if (data == nullptr || size < 6 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 ||
        ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20) != 0)
        return {};
    // Leaves out the 2 header bytes and the 4 checksum bytes at the end, so the decoder cannot
    // read the checksum as data.
    BitReader in(data + 2, size - 6);
    Inflater inflater(in, out, maxSize);
    if (!inflater.run())
        return {};
    const unsigned char* check = data + size - 4;
    // The checksum is stored with its most significant byte first, unlike the deflate bits.
    std::uint32_t expected = (std::uint32_t(check[0]) << 24) | (std::uint32_t(check[1]) << 16) |
                             (std::uint32_t(check[2]) << 8) | check[3];
    if (in.offset() > size - 6 || adler32(out) != expected)
        return {};
    return out;
}

}  // namespace gui
