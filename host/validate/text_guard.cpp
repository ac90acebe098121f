/*
 * Finds out whether a plug-in kept to the room it was given for a text. The plug-in writes through
 * data(), then judgeText takes a limit, such as the one textLimit gives, asks problem() what went
 * wrong and sorts it. The checks rely on unused bytes being zero, so a buffer used before has to
 * be refilled with set() first; set() leaves the guard bytes alone.
 */
#include "host/validate/text_guard.h"

#include "host/validate/validation.h"

#include <algorithm>
#include <cstring>

GuardedText::GuardedText() : bytes(kSize + kGuard, 0)
{
    std::fill(bytes.begin() + kSize, bytes.end(), kGuardByte);
}

void GuardedText::set(const std::string& text)
{
    // At most 1,023 bytes are taken, so a zero follows even a text that is too long.
    const std::size_t length = std::min(text.size(), kSize - 1);
    std::memcpy(bytes.data(), text.data(), length);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(length), bytes.begin() + kSize, 0);
}

std::string GuardedText::problem(std::size_t limit) const
{
    for (std::size_t i = kSize; i < bytes.size(); ++i)
        if (bytes[i] != kGuardByte)
            return "wrote past the end of the 1,024-byte buffer (guard byte " + std::to_string(i - kSize) + ")";
    if (limit == 0)
        return {};
    // With a limit of 9, a nine-letter text ends at byte 9 and has no terminator in bytes 0 to 8;
    // a short text with a stray byte at 12 fails the loop below instead. limit must not exceed
    // kSize.
    const auto terminator = std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(limit), 0);
    if (terminator == bytes.begin() + static_cast<std::ptrdiff_t>(limit))
        return "no terminator within " + std::to_string(limit) + " bytes";
    for (std::size_t i = limit; i < kSize; ++i)
        if (bytes[i] != 0)
            return "wrote byte " + std::to_string(i) + ", past the " + std::to_string(limit) + "-byte limit";
    return {};
}

std::string GuardedText::text() const
{
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return std::string(begin, strnlen(begin, kSize));
}

bool GuardedText::withinHostBuffer() const
{
    if (!problem(0).empty())
        return false;
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(kHostBuffer);
    const auto terminator = std::find(bytes.begin(), end, 0);
    return terminator != end && std::all_of(end, bytes.begin() + static_cast<std::ptrdiff_t>(kSize),
                                            [](unsigned char b) { return b == 0; });
}

void judgeText(Findings& findings, const GuardedText& text, VstInt32 opcode, std::size_t limit,
               const std::string& where)
{
    const std::string problem = text.problem(limit);
    if (problem.empty())
        return;
    // A limit of 0 leaves only the guard bytes to complain about, so it is a defect. The
    // nine-letter text at a limit of 9 stays within 64 bytes and becomes a departure of 10 bytes.
    if (limit == 0 || !text.withinHostBuffer()) {
        findings.defect(where + ": " + problem + (limit == 0 ? "" : " and past the 64 bytes hosts give"));
        return;
    }
    const bool shortText = opcode == effGetParamLabel || opcode == effGetParamDisplay;
    findings.departure(kStrictFrom, where + ": " + problem + " (\"" + text.text() + "\", " +
                                        std::to_string(text.text().size() + 1) + " bytes" +
                                        (shortText ? "; LMMS passes exactly 9 bytes and is overrun" : "") + ")");
}

std::size_t textLimit(VstInt32 opcode)
{
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed: return kVstMaxProgNameLen;        // 23 characters and the terminator
    case effGetParamLabel:
    case effGetParamDisplay: return kVstMaxParamStrLen + 1;          // LMMS gives exactly 9 bytes
    case effGetParamName: return 16;                                 // JUCE and DPF write up to 15 + 1
    case effGetEffectName: return kVstMaxEffectNameLen;              // hosts with 32-byte buffers exist
    case effGetErrorText:
    case effGetVendorString:
    case effGetProductString:
    case effShellGetNextPlugin: return kVstMaxVendorStrLen;
    default: return 0;
    }
}
