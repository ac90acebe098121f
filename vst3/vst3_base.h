// Our own declarations of the VST 3 binary interface, part one: the basic types, the result
// codes, the 16-byte IDs in each platform's byte order, the calling convention and FUnknown.
//
// Every interface is an abstract class of pure virtual methods in exactly the vtable order of
// the interface, with no overloads, no data and no virtual destructor, so that its vtable is
// the one hosts expect. Each declares kSlots, the slot count its vtable must have; the checks
// at the end of vst3_interfaces.h hold those against the counts of the binary interface, and
// tests/vst3 checks every method's slot against its member pointer.
#pragma once

#include <cstdint>
#include <cstring>

namespace vst3 {

// On 32-bit Windows every interface method is __stdcall (this on the stack, callee pops);
// g++ would otherwise make member functions __thiscall. The keyword is on every declaration
// and on every override.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = std::uint8_t;
using tresult = std::int32_t;
using char16 = char16_t;
using TUID = char[16];
using FIDString = const char*;
using String128 = char16[128];
using ParamID = std::uint32_t;
using ParamValue = double;
using SpeakerArrangement = std::uint64_t;
using Sample32 = float;
using Sample64 = double;

// Result codes: COM's values on Windows, small numbers elsewhere. Success is 0 (never test a
// result for truth).
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// An ID as the four 32-bit words it is written as, and its 16 bytes as this platform stores
// them: on Windows COM's GUID order (the first word and the two halves of the second
// little-endian), elsewhere all big-endian. The text form (the four words in hex) is the same
// everywhere, so one class ID names the plug-in on both platforms.
struct Uid {
    char bytes[16];

    const char* data() const { return bytes; }
    bool operator==(const Uid&) const = default;
    // Compared byte for byte: a host's ID pointer may have any alignment.
    bool matches(const void* id) const { return id && std::memcmp(bytes, id, 16) == 0; }
};

constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    Uid id{};
    auto put = [&id](int at, uint32 word, bool littleEndian) {
        for (int i = 0; i < 4; ++i) {
            const int shift = littleEndian ? 8 * i : 24 - 8 * i;
            id.bytes[at + i] = static_cast<char>((word >> shift) & 0xFF);
        }
    };
#if defined(_WIN32)
    put(0, l1, true);
    id.bytes[4] = static_cast<char>((l2 >> 16) & 0xFF);
    id.bytes[5] = static_cast<char>((l2 >> 24) & 0xFF);
    id.bytes[6] = static_cast<char>(l2 & 0xFF);
    id.bytes[7] = static_cast<char>((l2 >> 8) & 0xFF);
#else
    put(0, l1, false);
    put(4, l2, false);
#endif
    put(8, l3, false);
    put(12, l4, false);
    return id;
}

class FUnknown {
public:
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    static constexpr int kSlots = 3;

    virtual tresult VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3_CALL addRef() = 0;
    virtual uint32 VST3_CALL release() = 0;
};

// Answers obj with the interface I of object when iid names I: the reference goes to the
// caller. For queryInterface implementations.
template <typename I, typename Object>
bool answerInterface(const void* iid, Object* object, void** obj)
{
    if (!I::iid.matches(iid))
        return false;
    I* pointer = object;
    pointer->addRef();
    *obj = pointer;
    return true;
}

// A reference to a host interface that we keep: taken with addRef, given back with release.
template <typename I>
class HostRef {
public:
    HostRef() = default;
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;
    ~HostRef() { reset(); }

    // Keeps a new reference to pointer (which may be null), dropping the one held before.
    void keep(I* pointer)
    {
        if (pointer)
            pointer->addRef();
        reset();
        held = pointer;
    }
    // Takes over a reference the caller already owns (a queryInterface result).
    void adopt(I* pointer)
    {
        reset();
        held = pointer;
    }
    void reset()
    {
        I* old = held;
        held = nullptr;
        if (old)
            old->release();
    }
    I* get() const { return held; }
    I* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

private:
    I* held = nullptr;
};

// Asks object for interface I; null when it has none (some hosts answer kResultFalse instead
// of kNoInterface, so only a successful result with a pointer counts).
template <typename I>
I* queryHost(FUnknown* object)
{
    if (!object)
        return nullptr;
    void* obj = nullptr;
    if (object->queryInterface(I::iid.data(), &obj) != kResultOk || !obj)
        return nullptr;
    return static_cast<I*>(obj);
}

}  // namespace vst3
