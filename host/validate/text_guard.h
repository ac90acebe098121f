// Host text buffers as the validator hands them over: 1,024 zeroed bytes followed by guard
// bytes, and the sizes a plug-in may fill for each text request.
#pragma once

#include "vst2/aeffect.h"

#include <cstddef>
#include <string>
#include <vector>

class GuardedText {
public:
    static constexpr std::size_t kSize = 1024;
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xA5;

    GuardedText();
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    // Fills the buffer with a zero-terminated text (for requests that read one).
    void set(const std::string& text);
    // What is wrong after the plug-in wrote: the guard bytes changed, or, for a limit of
    // `limit` bytes (terminator included), no terminator inside it or bytes written past it.
    // Empty when nothing is. A limit of 0 checks the guard bytes only.
    std::string problem(std::size_t limit) const;
    // The text up to its terminator (at most kSize bytes).
    std::string text() const;
    // True when the plug-in wrote nothing past kHostBuffer bytes, terminator included: a text
    // past its limit but within this overruns some hosts' buffers and is only a departure.
    bool withinHostBuffer() const;

private:
    std::vector<unsigned char> bytes;
};

// The text buffers hosts give are at least this big (Ardour gives 64 bytes for every text):
// writing past them breaks real hosts at every strictness.
constexpr std::size_t kHostBuffer = 64;

// Sorts a text request's outcome into findings: past the host buffer a defect, past the
// request's limit a departure that warns below kStrictFrom (with who is hurt by it).
class Findings;
void judgeText(Findings& findings, const GuardedText& text, VstInt32 opcode, std::size_t limit,
               const std::string& where);

// The bytes (terminator included) a plug-in may write for a text request; 0 when the request
// writes no text. The interface documents 8 characters for parameter names, but hosts give
// 16 or more and plug-ins write up to 16 (the README's validate section says why).
std::size_t textLimit(VstInt32 opcode);
// The nominal limit for parameter names, reported as a note when exceeded.
constexpr std::size_t kNominalParameterNameLimit = kVstMaxParamStrLen + 1;
