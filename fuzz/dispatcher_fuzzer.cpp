// Reads the fuzzer's bytes as one host session against one GrainShiftEffect made through the
// library's entry: dispatcher requests 0 to 80 with edge or raw arguments, parameter sets and
// gets, and short process calls with fuzzed samples, then effClose. Every block the effect
// may touch is a heap block of exactly the size a host hands over, so AddressSanitizer
// reports any byte read or written past it; text answers must also end within their buffer.
#include "vst2/grain_shift_effect.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kMaxCalls = 200;
constexpr int kMaxFrames = 300;
constexpr std::size_t kStructBufferSize = 1024;  // for requests whose ptr is a record we do not model
constexpr std::size_t kMaxInputText = 64;
constexpr std::size_t kMaxChunk = 256;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();

constexpr VstInt32 kIndices[] = {-1, 0, 1, 7, 8, std::numeric_limits<VstInt32>::max(),
                                 std::numeric_limits<VstInt32>::min()};
constexpr VstIntPtr kValues[] = {0, 1, -1, 7, 8, std::numeric_limits<VstInt32>::max(),
                                 std::numeric_limits<VstIntPtr>::max(), std::numeric_limits<VstIntPtr>::min()};
constexpr float kOpts[] = {0.0f, 1.0f, 0.5f, -1.0f, kNaN, kInf, -kInf, 44100.0f, 192000.0f, 1e30f, -1e30f, kDenormal};
constexpr float kParameterValues[] = {0.0f, 1.0f, 0.5f, -0.1f, 1.1f, kNaN, kInf, -kInf, 1e30f, -1e30f, kDenormal};

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    default: return 0;
    }
}

[[noreturn]] void fault(const char* what, VstInt32 opcode)
{
    std::fprintf(stderr, "dispatcher_fuzzer: %s (opcode %d)\n", what, opcode);
    std::abort();
}

// The output text buffers hosts hand over, in bytes with the terminator: the interface's
// documented limits, except parameter names, for which hosts give at least 16 (README, Fuzzing).
std::size_t outputTextSize(VstInt32 opcode)
{
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed: return kVstMaxProgNameLen;
    case effGetParamLabel:
    case effGetParamDisplay: return kVstMaxParamStrLen + 1;
    case effGetParamName: return 16;
    case effGetEffectName: return kVstMaxEffectNameLen;
    case effGetErrorText:
    case effGetVendorString:
    case effGetProductString:
    case effShellGetNextPlugin: return kVstMaxVendorStrLen;
    default: return 0;
    }
}

bool takesInputText(VstInt32 opcode)
{
    return opcode == effSetProgramName || opcode == effString2Parameter || opcode == effCanDo;
}

VstInt32 pickIndex(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.PickValueInArray(kIndices) : in.ConsumeIntegral<VstInt32>();
}

VstIntPtr pickValue(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.PickValueInArray(kValues) : in.ConsumeIntegral<VstIntPtr>();
}

float rawFloat(FuzzedDataProvider& in)
{
    const auto bits = in.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float pickOpt(FuzzedDataProvider& in) { return in.ConsumeBool() ? in.PickValueInArray(kOpts) : rawFloat(in); }

float pickParameterValue(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return in.PickValueInArray(kParameterValues);
    case 1: return in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    default: return rawFloat(in);
    }
}

std::unique_ptr<char[]> zeroedBlock(std::size_t size) { return std::unique_ptr<char[]>(new char[size]()); }

// Returns false when the bytes asked for effClose: the session ends there.
bool dispatchOne(AEffect* effect, FuzzedDataProvider& in)
{
    const auto opcode = in.ConsumeIntegralInRange<VstInt32>(0, 80);
    const VstInt32 index = pickIndex(in);
    VstIntPtr value = pickValue(in);
    const float opt = pickOpt(in);
    const bool nullPointer = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    auto dispatch = [&](VstIntPtr v, void* ptr) { return effect->dispatcher(effect, opcode, index, v, ptr, opt); };

    switch (opcode) {
    case effClose: return false;
    case effEditOpen: return true;  // needs a real parent window, not a fuzzed pointer
    case effEditGetRect: {
        auto slot = std::make_unique<ERect*>(nullptr);
        if (dispatch(value, nullPointer ? nullptr : slot.get()) != 0 && !nullPointer && *slot) {
            const ERect rect = **slot;  // the effect's own rectangle must be readable
            if (rect.right < rect.left || rect.bottom < rect.top)
                fault("editor rectangle with a negative size", opcode);
        }
        return true;
    }
    case effGetChunk: {
        auto slot = std::make_unique<void*>(nullptr);
        const VstIntPtr size = dispatch(value, nullPointer ? nullptr : slot.get());
        if (size > 0 && !nullPointer && *slot) {
            const auto* bytes = static_cast<const unsigned char*>(*slot);
            volatile unsigned sum = 0;  // every byte the effect claims must be readable
            for (VstIntPtr i = 0; i < size; ++i)
                sum = sum + bytes[i];
        }
        return true;
    }
    case effSetChunk: {
        std::vector<std::uint8_t> data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, kMaxChunk));
        auto block = std::make_unique<std::uint8_t[]>(data.size() + 1);
        if (!data.empty())
            std::memcpy(block.get(), data.data(), data.size());
        dispatch(static_cast<VstIntPtr>(data.size()), nullPointer ? nullptr : block.get());
        return true;
    }
    case effSetSpeakerArrangement:
    case effGetSpeakerArrangement: {
        // Both arrangements travel as pointers: the input one in value, the output one in ptr.
        auto inputs = zeroedBlock(kStructBufferSize);
        auto outputs = zeroedBlock(kStructBufferSize);
        dispatch(nullPointer ? 0 : reinterpret_cast<VstIntPtr>(inputs.get()), nullPointer ? nullptr : outputs.get());
        return true;
    }
    default: break;
    }

    if (const std::size_t size = outputTextSize(opcode)) {
        auto text = zeroedBlock(size);
        dispatch(value, nullPointer ? nullptr : text.get());
        if (!nullPointer && std::memchr(text.get(), 0, size) == nullptr)
            fault("text answer without a terminator inside the host's buffer", opcode);
    } else if (takesInputText(opcode)) {
        const std::string given = in.ConsumeRandomLengthString(kMaxInputText);
        auto text = zeroedBlock(given.size() + 1);
        std::memcpy(text.get(), given.data(), given.size());
        dispatch(value, nullPointer ? nullptr : text.get());
    } else {
        auto record = zeroedBlock(kStructBufferSize);
        dispatch(value, nullPointer ? nullptr : record.get());
    }
    return true;
}

void setAndReadBack(AEffect* effect, FuzzedDataProvider& in)
{
    const VstInt32 index = pickIndex(in);
    const float value = pickParameterValue(in);
    const float before = effect->getParameter(effect, index);
    effect->setParameter(effect, index, value);
    const float back = effect->getParameter(effect, index);
    // Values from 0 to 1 are stored as given, others at the nearer end; one that is not a
    // number changes nothing.
    const float stored = std::isnan(value) ? before : std::clamp(value, 0.0f, 1.0f);
    if (index >= 0 && index < effect->numParams && std::memcmp(&back, &stored, sizeof stored) != 0)
        fault("getParameter does not give back what setParameter stored", index);
}

void fillSamples(FuzzedDataProvider& in, float* samples, std::size_t count)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: std::memset(samples, 0, count * sizeof(float)); break;
    case 1: {
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(count * sizeof(float));
        std::memset(samples, 0, count * sizeof(float));
        if (!bytes.empty())
            std::memcpy(samples, bytes.data(), bytes.size());
        break;
    }
    case 2: {
        const float step = in.ConsumeFloatingPointInRange<float>(0.0f, 0.5f);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = std::sin(step * static_cast<float>(i));
        break;
    }
    default: {
        const float special = in.PickValueInArray(kParameterValues);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = (i % 3 == 0) ? special : 0.25f;
        break;
    }
    }
}

void processOne(AEffect* effect, FuzzedDataProvider& in, bool replacing)
{
    const int frames = in.ConsumeIntegralInRange<int>(-2, kMaxFrames);
    const bool inPlace = in.ConsumeBool();
    const std::size_t count = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::unique_ptr<float[]> channels[4];
    for (auto& channel : channels)
        channel = std::make_unique<float[]>(count);
    fillSamples(in, channels[0].get(), count);
    fillSamples(in, channels[1].get(), count);
    float* inputs[2] = {channels[0].get(), channels[1].get()};
    float* outputs[2] = {channels[2].get(), channels[3].get()};
    if (inPlace) {
        outputs[0] = inputs[0];
        outputs[1] = inputs[1];
    }
    (replacing ? effect->processReplacing : effect->process)(effect, inputs, outputs, frames);
}

// Every input creates and deletes one effect of about 32 MiB (and the engine may keep more
// large blocks of its own); taking them from fresh pages each time spends most of a run in
// page faults. So large blocks are kept when freed and handed out again for the same size
// and alignment, poisoned while unused: a use after effClose is still reported, and an access
// past a block still meets its heap red zone. Everything else goes through the sanitizer's
// malloc and free as usual.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

struct KeptBlock {
    void* block;
    std::size_t size;
    std::size_t alignment;
    bool inUse;
};
KeptBlock keptBlocks[64];
std::size_t keptCount = 0;

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (size >= kLargeBlock) {
        for (std::size_t i = 0; i < keptCount; ++i) {
            KeptBlock& kept = keptBlocks[i];
            if (!kept.inUse && kept.size == size && kept.alignment == alignment) {
                ASAN_UNPOISON_MEMORY_REGION(kept.block, size);
                kept.inUse = true;
                return kept.block;
            }
        }
    }
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* block = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)
                                                         : std::malloc(size == 0 ? 1 : size);
    if (block != nullptr && size >= kLargeBlock && keptCount < std::size(keptBlocks))
        keptBlocks[keptCount++] = {block, size, alignment, true};
    return block;
}

void release(void* block) noexcept
{
    if (block == nullptr)
        return;
    for (std::size_t i = 0; i < keptCount; ++i) {
        KeptBlock& kept = keptBlocks[i];
        if (kept.block == block) {
            kept.inUse = false;
            ASAN_POISON_MEMORY_REGION(kept.block, kept.size);
            return;
        }
    }
    std::free(block);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* block = allocate(size, alignment))
        return block;
    throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    AEffect* effect = createGrainShiftEffect(hostCallback);
    if (effect == nullptr)
        fault("the entry gave no effect", 0);
    for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
            if (!dispatchOne(effect, in))
                call = kMaxCalls;
            break;
        case 2: setAndReadBack(effect, in); break;
        case 3: (void)effect->getParameter(effect, pickIndex(in)); break;
        case 4: processOne(effect, in, true); break;
        default: processOne(effect, in, false); break;
        }
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
