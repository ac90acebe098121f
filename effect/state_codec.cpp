/*
 * Packs a SavedState into a fixed block of little-endian bytes and unpacks it again. Encoding
 * fills the block front to back, then appends a checksum of what it wrote. Decoding tests size,
 * header, checksum and value ranges in turn, and last whether the state would be written back bit
 * for bit. That order matters, because the last test indexes and searches with values that the
 * range test has bounded. The field order in encodeState and decodeState must stay the same.
 */
#include "effect/state_codec.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 't', 'R', '3'};

// Bitwise CRC-32 in reflected form, lowest bit first, so no table is needed.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, which applies
        // the polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Moves through the buffer without a bounds check; the caller provides room for everything it
// writes.
class Writer {
public:
    explicit Writer(std::uint8_t* to) : at(to) {}
    void u32(std::uint32_t v)
    {
        // Lowest byte first whatever the machine's own order: 488 (0x1E8) goes out as E8 01 00 00.
        for (int i = 0; i < 4; ++i)
            *at++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void text(const char* name, std::size_t size)
    {
        std::memcpy(at, name, size);
        at += size;
    }

private:
    std::uint8_t* at;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* from) : at(from) {}
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(*at++) << (8 * i);
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    void text(char* name, std::size_t size)
    {
        std::memcpy(name, at, size);
        at += size;
    }

private:
    const std::uint8_t* at;
};

bool isNormalised(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

bool isTerminated(const char* name, std::size_t size) { return std::memchr(name, 0, size) != nullptr; }

bool valuesAreSound(const SavedState& s)
{
    // A stored index of 0xFFFFFFFF arrives here as -1 and is refused before readsBackTheSame uses
    // it as an array index.
    if (s.currentProgram < 0 || s.currentProgram >= kNumPrograms || !isNormalised(s.bypass))
        return false;
    for (int p = 0; p < kNumPrograms; ++p) {
        if (!isTerminated(s.programNames[p], sizeof s.programNames[p]))
            return false;
        for (float v : s.programValues[p])
            if (!isNormalised(v))
                return false;
    }
    for (float v : s.currentValues)
        if (!isNormalised(v))
            return false;
    return true;
}

// Whether the instance, given the state, would write the same bytes back: it edits the
// current program live (its values are the current values), keeps the bypass as a switch
// and a name up to its terminator only.
bool isOnBits(float v) { return std::bit_cast<std::uint32_t>(v) == std::bit_cast<std::uint32_t>(1.0f); }
// Negative zero passes isNormalised, but its sign bit is set, so it fails here.
bool isOffBits(float v) { return std::bit_cast<std::uint32_t>(v) == 0u; }

bool zerosAfterTerminator(const char* name, std::size_t size)
{
    // valuesAreSound has already found a terminator in each name, so memchr does not return null
    // here.
    const char* end = static_cast<const char*>(std::memchr(name, 0, size));
    for (const char* c = end; c < name + size; ++c)
        if (*c != 0)
            return false;
    return true;
}

bool readsBackTheSame(const SavedState& s)
{
    if (!isOnBits(s.bypass) && !isOffBits(s.bypass))
        return false;
    for (const auto& name : s.programNames)
        if (!zerosAfterTerminator(name, sizeof name))
            return false;
    // Compares bits, not numbers: 0.0 and -0.0 differ here although == calls them equal.
    return std::memcmp(s.currentValues, s.programValues[s.currentProgram], sizeof s.currentValues) == 0;
}

}  // namespace

void encodeState(const SavedState& state, StateBytes& bytes)
{
    Writer w(bytes.data());
    w.text(reinterpret_cast<const char*>(kMagic), 4);
    w.u32(kStateVersion);
    w.u32(static_cast<std::uint32_t>(kStateBodyBytes));
    w.u32(static_cast<std::uint32_t>(state.currentProgram));
    for (int p = 0; p < kNumPrograms; ++p) {
        // The whole field goes out, bytes after the terminator included; if those are not zero,
        // decodeState refuses the result as notRepeatable.
        w.text(state.programNames[p], GrainShiftProgram::kNameSize);
        for (float v : state.programValues[p])
            w.f32(v);
    }
    for (float v : state.currentValues)
        w.f32(v);
    w.f32(state.bypass);
    // The check covers bytes 0 to 499 and fills the last four of the 504.
    const std::size_t checked = kStateBytes - 4;
    Writer(bytes.data() + checked).u32(crc32(bytes.data(), checked));
}

StateProblem checkStateHeader(const std::uint8_t* header)
{
    if (std::memcmp(header, kMagic, 4) != 0)
        return StateProblem::notOurs;
    Reader r(header + 4);
    const std::uint32_t version = r.u32();
    if (version > kStateVersion)
        return StateProblem::newerVersion;
    // The length is read only when the version matches, and version 0 counts as damaged.
    if (version != kStateVersion || r.u32() != kStateBodyBytes)
        return StateProblem::damaged;
    return StateProblem::none;
}

StateProblem decodeState(const std::uint8_t* bytes, std::size_t size, SavedState& out)
{
    if (size < kStateHeaderBytes)
        return StateProblem::truncated;
    if (const StateProblem header = checkStateHeader(bytes); header != StateProblem::none)
        return header;
    // Only a shortage is refused; bytes beyond kStateBytes are ignored.
    if (size < kStateBytes)
        return StateProblem::truncated;
    const std::size_t checked = kStateBytes - 4;
    if (Reader(bytes + checked).u32() != crc32(bytes, checked))
        return StateProblem::damaged;

    // Filled locally, so that a state refused by the later tests leaves out untouched.
    SavedState s;
    Reader r(bytes + kStateHeaderBytes);
    s.currentProgram = static_cast<std::int32_t>(r.u32());
    for (int p = 0; p < kNumPrograms; ++p) {
        r.text(s.programNames[p], GrainShiftProgram::kNameSize);
        for (float& v : s.programValues[p])
            v = r.f32();
    }
    for (float& v : s.currentValues)
        v = r.f32();
    s.bypass = r.f32();
    if (!valuesAreSound(s))
        return StateProblem::badValue;
    if (!readsBackTheSame(s))
        return StateProblem::notRepeatable;
    out = s;
    return StateProblem::none;
}

const char* describe(StateProblem problem)
{
    switch (problem) {
    case StateProblem::none: return "loaded";
    case StateProblem::notOurs: return "not a Veltrana state";
    case StateProblem::newerVersion: return "saved by a newer version";
    case StateProblem::truncated: return "cut short";
    case StateProblem::damaged: return "damaged";
    case StateProblem::badValue: return "holds a value out of range";
    case StateProblem::notRepeatable: return "would not be saved back as it is";
    }
    return "?";
}
