/*
 * Runs one VST 2 effect from loading to closing, and describes, saves and restores it for the
 * format-neutral host. Construction loads the library, calls its entry and accepts the returned
 * record only after checking it; later requests go through dispatch or the record's own function
 * pointers. Calls follow a sequence: prepare opens the effect and sets rate and block size,
 * startProcessing turns the mains on, process renders, stopProcessing and close wind down. What
 * the plug-in reports on its own collects in the shared Vst2HostContext, which takeResizeRequest
 * and takeReportedChanges poll.
 */
#include "host/formats/vst2/vst2_plugin.h"

#include "host/support/host_error.h"
#include "host/support/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// Plug-ins overrun the documented 8-character limits all the time; a big zeroed buffer with
// a guaranteed terminator keeps us safe from every plug-in we know.
constexpr std::size_t kTextBufferSize = 512;

// Space (0x20) to '~' (0x7e) pass unchanged; a zero byte, a newline or 0xE9 becomes '?'. The
// parameter is unsigned so that bytes from 0x80 up compare as large values, not negative ones.
char printable(unsigned char c) { return (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?'; }

}  // namespace

Vst2Plugin::Vst2Plugin(const std::filesystem::path& path, Vst2HostContext& host)
    : libraryPath(path), hostContext(host), library(Vst2Library::open(path))
{
    {
        // Lives just for the entry call, when there is no record to link yet. Nothing is
        // dispatched between the end of this block and attach, so no callback made by a dispatch
        // falls in the gap.
        const Vst2HostContext::EntryScope scope(hostContext);
        record = library->entry()(&Vst2HostContext::callback);
    }
    if (record == nullptr)
        failPlugin(path.string() + ": the plug-in's " + library->entryName() + " returned no effect");
    if (record->magic != kEffectMagic) {
        // The text is taken first, because the next line drops the record it is read from.
        const std::string magic = fourCharText(record->magic);
        record = nullptr;  // not an effect we may call
        failPlugin(path.string() + ": not a VST 2 effect (magic '" + magic + "' instead of 'VstP')");
    }
    if (record->dispatcher == nullptr) {
        record = nullptr;
        failPlugin(path.string() + ": the effect has no dispatcher");
    }
    // Comes after every check because attach makes the callback's link live in the record, which
    // must be a real effect by then.
    hostContext.attach(record);
}

// The editor goes first, while the effect is still open. The library member is destroyed after
// this body, so the plug-in's code is still loaded while effEditClose and effClose run. Both calls
// do nothing if their work is already done.
Vst2Plugin::~Vst2Plugin()
{
    closeEditor();
    close();
}

VstIntPtr Vst2Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

void Vst2Plugin::open()
{
    if (opened)
        return;
    dispatch(effOpen);
    opened = true;
}

// The host context learns the rate first: a plug-in may ask for it from inside effSetSampleRate
// and must then get the new value. The plug-in receives it as a float, while the context keeps the
// double.
void Vst2Plugin::setSampleRate(double hz)
{
    hostContext.setSampleRate(hz);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(hz));
}

// The context comes first for the same reason as in setSampleRate. The frame count travels in the
// value argument, not in index.
void Vst2Plugin::setBlockSize(VstInt32 frames)
{
    hostContext.setBlockSize(frames);
    dispatch(effSetBlockSize, 0, frames);
}

// Repeating the current state sends nothing, so close can call this without knowing whether
// processing was on. Switching off mirrors switching on: processing starts after the mains go on
// and stops before they go off.
void Vst2Plugin::setMainsOn(bool on)
{
    if (on == mainsOn)
        return;
    if (on) {
        dispatch(effMainsChanged, 0, 1);
        dispatch(effStartProcess);
    } else {
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0, 0);
    }
    mainsOn = on;
}

// The mains go off while the record is still usable. effClose may free the record, so the pointer
// is dropped right after it; methods that use record without testing it must not be called from
// then on. A second call returns at once.
void Vst2Plugin::close()
{
    if (record == nullptr)
        return;
    setMainsOn(false);
    dispatch(effClose);
    record = nullptr;
    opened = false;
}

std::string Vst2Plugin::readText(VstInt32 opcode, VstInt32 index, VstIntPtr value)
{
    // Zero-filled, so an effect that ignores the opcode yields an empty string. With the last byte
    // forced to zero below, the result is at most 511 characters.
    std::array<char, kTextBufferSize> buffer{};
    dispatch(opcode, index, value, buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

std::string Vst2Plugin::effectName() { return readText(effGetEffectName); }
std::string Vst2Plugin::vendorString() { return readText(effGetVendorString); }
std::string Vst2Plugin::productString() { return readText(effGetProductString); }
VstInt32 Vst2Plugin::vendorVersion() { return static_cast<VstInt32>(dispatch(effGetVendorVersion)); }
VstInt32 Vst2Plugin::vstVersion() { return static_cast<VstInt32>(dispatch(effGetVstVersion)); }
VstInt32 Vst2Plugin::category() { return static_cast<VstInt32>(dispatch(effGetPlugCategory)); }

std::string Vst2Plugin::parameterName(VstInt32 index) { return readText(effGetParamName, index); }
std::string Vst2Plugin::parameterLabel(VstInt32 index) { return readText(effGetParamLabel, index); }
std::string Vst2Plugin::parameterDisplay(VstInt32 index) { return readText(effGetParamDisplay, index); }

// An effect without a getter reads as 0 for every index, and setParameter likewise does nothing
// without a setter. The index is passed on unchecked.
float Vst2Plugin::parameter(VstInt32 index)
{
    return record->getParameter != nullptr ? record->getParameter(record, index) : 0.0f;
}

void Vst2Plugin::setParameter(VstInt32 index, float value)
{
    if (record->setParameter != nullptr)
        record->setParameter(record, index, value);
}

VstInt32 Vst2Plugin::currentProgram() { return static_cast<VstInt32>(dispatch(effGetProgram)); }

// The begin and end requests bracket the change, so that the plug-in can treat everything in
// between as one program switch.
void Vst2Plugin::setProgram(VstInt32 program)
{
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, program);
    dispatch(effEndSetProgram);
}

std::string Vst2Plugin::currentProgramName() { return readText(effGetProgramName); }

// Does not use readText, which discards the dispatcher's result: here 0 means the name was not
// supplied, and whatever is in the buffer is ignored.
std::string Vst2Plugin::programName(VstInt32 program)
{
    std::array<char, kTextBufferSize> buffer{};
    // Category -1: "no category", what hosts send.
    if (dispatch(effGetProgramNameIndexed, program, -1, buffer.data()) == 0)
        return {};
    buffer.back() = '\0';
    return buffer.data();
}

// Both conditions count: the flag is the effect's promise, and the pointer is what
// processReplacing calls without testing it.
bool Vst2Plugin::canReplace()
{
    return (record->flags & effFlagsCanReplacing) != 0 && record->processReplacing != nullptr;
}

void Vst2Plugin::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    record->processReplacing(record, inputs, outputs, frames);
}

// The effect adds its sound to what outputs already holds, so the buffers must have defined
// contents beforehand. Requires canAccumulate(), since the pointer is not tested here.
void Vst2Plugin::processAccumulating(float** inputs, float** outputs, VstInt32 frames)
{
    record->process(record, inputs, outputs, frames);
}

std::string fourCharText(VstInt32 code)
{
    const auto value = static_cast<std::uint32_t>(code);
    std::string text(4, ' ');
    // The shifts are 24, 16, 8 and 0, so the highest byte comes first: 0x56737450 gives 0x56,
    // 0x73, 0x74, 0x50, that is "VstP". fourCharMemoryText gives "PtsV" for the same code on a
    // little-endian machine.
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = printable(static_cast<unsigned char>(value >> (24 - 8 * i)));
    return text;
}

std::string fourCharMemoryText(VstInt32 code)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &code, 4);
    std::string text(4, ' ');
    for (std::size_t i = 0; i < 4; ++i)
        text[i] = printable(bytes[i]);
    return text;
}

std::string categoryName(VstInt32 category)
{
    // The position in the table is the category code, so the order must not change: 2 gives
    // "synth". Codes outside the table keep their number, as in "category -1".
    static constexpr std::array<const char*, kPlugCategMaxCount> kNames = {
        "unknown",     "effect",     "synth",   "analysis",       "mastering",  "spatialiser",
        "room effect", "surround effect", "restoration", "offline process", "shell",      "generator",
    };
    if (category >= 0 && category < kPlugCategMaxCount)
        return kNames[static_cast<std::size_t>(category)];
    return "category " + std::to_string(category);
}

std::vector<std::string> flagNames(VstInt32 flags)
{
    static constexpr std::pair<VstInt32, const char*> kFlags[] = {
        {effFlagsHasEditor, "hasEditor"},
        {effFlagsHasClip, "hasClip"},
        {effFlagsHasVu, "hasVu"},
        {effFlagsCanMono, "canMono"},
        {effFlagsCanReplacing, "canReplacing"},
        {effFlagsProgramChunks, "programChunks"},
        {effFlagsIsSynth, "isSynth"},
        {effFlagsNoSoundInStop, "noSoundInStop"},
        {effFlagsExtIsAsync, "extIsAsync"},
        {effFlagsExtHasBuffer, "extHasBuffer"},
        {effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    std::vector<std::string> names;
    VstInt32 known = 0;
    for (const auto& [bit, name] : kFlags) {
        known |= bit;
        if ((flags & bit) != 0)
            names.emplace_back(name);
    }
    // Bits that no table entry covers are still listed by number, so a lone unknown bit 20 gives
    // "bit20". The value is unsigned so that bit 31 can be shifted down and tested like the
    // others.
    const auto unknown = static_cast<std::uint32_t>(flags & ~known);
    for (int bit = 0; bit < 32; ++bit)
        if ((unknown >> bit) & 1u)
            names.push_back("bit" + std::to_string(bit));
    return names;
}

// effGetProgramName speaks only of the current program, so the fallback is limited to it. Other
// programs stay empty; naming them that way would mean switching programs and changing the sound.
std::string Vst2Plugin::programListName(int program)
{
    std::string name = programName(program);
    if (name.empty() && program == currentProgram())
        name = currentProgramName();
    return name;
}

// The effect must be open before it is given rate and block size. Calling this again sends new
// settings without a second effOpen. The mains are left alone; startProcessing turns them on.
void Vst2Plugin::prepare(double sampleRate, int maxBlockFrames)
{
    open();
    setSampleRate(sampleRate);
    setBlockSize(maxBlockFrames);
}

// Neither path tests its function pointer, so the caller must have asked canAccumulate or
// canReplace first.
void Vst2Plugin::process(float** inputs, float** outputs, int frames, bool accumulate)
{
    if (accumulate)
        processAccumulating(inputs, outputs, frames);
    else
        processReplacing(inputs, outputs, frames);
}

std::vector<std::pair<std::string, std::string>> Vst2Plugin::identityRows()
{
    const AEffect& e = effect();
    // Each name brings its own leading space, which follows the colon in the row: flags of 1 print
    // as "1: hasEditor", and 0 prints as "0: none".
    std::string flags;
    for (const std::string& name : flagNames(e.flags))
        flags += " " + name;
    const std::string vendorVersionText = std::to_string(vendorVersion());
    const std::string categoryCode = std::to_string(category());
    std::string uniqueId = "'";
    uniqueId += fourCharText(e.uniqueID);
    uniqueId += "' = " + std::to_string(e.uniqueID) + " (bytes in memory: '" + fourCharMemoryText(e.uniqueID) + "')";
    return {
        {"effect", effectName()},
        {"vendor", vendorString()},
        {"product", productString()},
        {"unique ID", uniqueId},
        {"version", std::to_string(e.version) + " (vendor version " + vendorVersionText + ")"},
        {"VST version", std::to_string(vstVersion())},
        {"category", categoryName(category()) + " (" + categoryCode + ")"},
        {"inputs", std::to_string(e.numInputs)},
        {"outputs", std::to_string(e.numOutputs)},
        {"parameters", std::to_string(e.numParams)},
        {"programs", std::to_string(e.numPrograms)},
        {"flags", std::to_string(e.flags) + ":" + (flags.empty() ? " none" : flags)},
        {"initial delay", std::to_string(e.initialDelay) + " samples"},
    };
}

// The second of each pair is finished JSON text: strings are already quoted by jsonString, numbers
// are bare and flagNames is an array. Quoting them again would corrupt the output.
std::vector<std::pair<std::string, std::string>> Vst2Plugin::identityJson()
{
    const AEffect& e = effect();
    auto number = [](long long value) { return std::to_string(value); };
    std::string names = "[";
    for (const std::string& name : flagNames(e.flags)) {
        // A length above 1 means a name already follows the bracket, so the first name gets no
        // comma and no flags at all give "[]".
        if (names.size() > 1)
            names += ',';
        names += jsonString(name);
    }
    names += "]";
    return {
        {"effect", jsonString(effectName())},
        {"vendor", jsonString(vendorString())},
        {"product", jsonString(productString())},
        {"uniqueID", jsonString(fourCharText(e.uniqueID))},
        {"uniqueIDValue", number(e.uniqueID)},
        {"uniqueIDBytes", jsonString(fourCharMemoryText(e.uniqueID))},
        {"version", number(e.version)},
        {"vendorVersion", number(vendorVersion())},
        {"vstVersion", number(vstVersion())},
        {"category", number(category())},
        {"categoryName", jsonString(categoryName(category()))},
        {"flags", number(e.flags)},
        {"flagNames", names},
        {"numInputs", number(e.numInputs)},
        {"numOutputs", number(e.numOutputs)},
        {"numParams", number(e.numParams)},
        {"numPrograms", number(e.numPrograms)},
        {"initialDelay", number(e.initialDelay)},
    };
}

// An empty result means there is an editor; otherwise the text is the reason to show. Call it
// before openEditor, because it also changes what the host context answers.
std::string Vst2Plugin::editorUnavailable()
{
    // Asked before the editor opens, so that the plug-in may ask it from effEditOpen on.
    hostContext.setCanDoSizeWindow(true);
    if ((record->flags & effFlagsHasEditor) == 0)
        return "the plug-in has no editor (flags bit 0 is not set)";
    return {};
}

EditorSize Vst2Plugin::editorSize()
{
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    // The pointer stays null if the effect ignores the request, and an empty or inverted rectangle
    // counts as no size. The differences matter when it does not start at 0: left 10 and right 410
    // make a width of 400.
    if (rect != nullptr && rect->right > rect->left && rect->bottom > rect->top)
        return {rect->right - rect->left, rect->bottom - rect->top};
    return {};
}

void Vst2Plugin::openEditor(void* parent)
{
    // The result is not checked: plug-ins disagree on what effEditOpen returns.
    dispatch(effEditOpen, 0, 0, parent);
    editorOpen = true;
}

// Reports a size once: after 800 by 600 is returned, later calls give an empty size until the
// plug-in asks for a different one. Of several requests between two calls, only the latest is
// seen.
EditorSize Vst2Plugin::takeResizeRequest()
{
    EditorSize asked;
    hostContext.requestedWindowSize(asked.width, asked.height);
    if (!asked.known() || (asked.width == lastRequested.width && asked.height == lastRequested.height))
        return {};
    lastRequested = asked;
    return asked;
}

// The record test keeps this harmless after close, when there is no effect left to dispatch to.
void Vst2Plugin::closeEditor()
{
    if (!editorOpen || record == nullptr)
        return;
    dispatch(effEditClose);
    editorOpen = false;
}

// Keeps the order of arrival and does not merge repeated changes of one parameter.
std::vector<ReportedChange> Vst2Plugin::takeReportedChanges()
{
    std::vector<ReportedChange> changes;
    for (const AutomationEvent& event : hostContext.takeNewAutomationEvents())
        changes.push_back({event.index, event.value});
    return changes;
}

namespace {

// Seven 4-byte fields make 28 bytes, and the 28-byte name brings the header to 56.
constexpr std::size_t kProgramHeaderSize = 56;  // up to the first parameter
constexpr std::size_t kProgramNameSize = 28;

void putBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must make sure that at + 3 lies inside bytes. Each byte is widened to unsigned first,
// so that shifting by 24 cannot reach a sign bit.
std::uint32_t bigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           std::uint32_t{bytes[at + 3]};
}

// The array of 5 accepts only literals of four characters plus terminator. "CcnK" becomes
// 0x43636E4B, which putBigEndian writes as those four letters in order.
std::uint32_t fourChars(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

}  // namespace

std::vector<std::uint8_t> Vst2Plugin::saveState()
{
    if ((record->flags & effFlagsProgramChunks) != 0) {
        void* chunk = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &chunk);
        if (size <= 0 || chunk == nullptr)
            failPlugin(libraryPath.string() + ": the effect gave no chunk (effGetChunk)");
        const auto* bytes = static_cast<const std::uint8_t*>(chunk);
        // The chunk belongs to the effect, so its bytes are copied out before anything else is
        // dispatched. Two pointers select the vector's range constructor.
        return {bytes, bytes + size};
    }
    // A negative count is taken as 0; converted directly it would become a huge unsigned number.
    const auto count = static_cast<std::uint32_t>(std::max(0, record->numParams));
    std::vector<std::uint8_t> bytes;
    putBigEndian(bytes, fourChars("CcnK"));
    // The size leaves out the first two fields, 8 bytes: with 3 parameters it is 56 - 8 + 12 = 60,
    // in a program of 68 bytes.
    putBigEndian(bytes, static_cast<std::uint32_t>(kProgramHeaderSize - 8 + 4 * count));
    putBigEndian(bytes, fourChars("FxCk"));
    putBigEndian(bytes, 1);
    putBigEndian(bytes, static_cast<std::uint32_t>(record->uniqueID));
    putBigEndian(bytes, static_cast<std::uint32_t>(record->version));
    putBigEndian(bytes, count);
    std::string name = currentProgramName();
    // Cut or zero-padded to exactly 28 bytes, so that the parameters begin at offset 56, where
    // loadState looks for them.
    name.resize(kProgramNameSize, '\0');
    bytes.insert(bytes.end(), name.begin(), name.end());
    for (std::uint32_t i = 0; i < count; ++i)
        putBigEndian(bytes, std::bit_cast<std::uint32_t>(parameter(static_cast<VstInt32>(i))));
    return bytes;
}

void Vst2Plugin::loadState(const std::vector<std::uint8_t>& bytes)
{
    // The parenthesis stays open on purpose; each failure below adds its own ending.
    const std::string refused = libraryPath.string() + ": the effect refused the state (" + std::to_string(bytes.size()) + " bytes";
    if ((record->flags & effFlagsProgramChunks) != 0) {
        // The effect may keep the pointer only for the call; a copy of ours it cannot spoil.
        std::vector<std::uint8_t> copy = bytes;
        if (dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()) == 0)
            failPlugin(refused + ")");
        return;
    }
    const auto count = static_cast<std::uint32_t>(std::max(0, record->numParams));
    // The size is compared first, so the reads at offsets 0 and 8, and at 16 below, stay within
    // the bytes. They match the order in which saveState writes its fields.
    if (bytes.size() != kProgramHeaderSize + 4 * count || bigEndianAt(bytes, 0) != fourChars("CcnK") ||
        bigEndianAt(bytes, 8) != fourChars("FxCk"))
        failPlugin(refused + "; expected a program of " + std::to_string(count) + " parameters)");
    // Another effect may well have the same number of parameters, so a matching size alone does
    // not show that the values belong here.
    if (bigEndianAt(bytes, 16) != static_cast<std::uint32_t>(record->uniqueID))
        failPlugin(refused + "; it is another effect's: unique ID '" +
                   fourCharText(static_cast<VstInt32>(bigEndianAt(bytes, 16))) + "')");
    // Reached only after all checks, so a refused program changes no parameter. The bit pattern is
    // restored exactly: 3F 00 00 00 is 0.5 again.
    for (std::uint32_t i = 0; i < count; ++i)
        setParameter(static_cast<VstInt32>(i), std::bit_cast<float>(bigEndianAt(bytes, kProgramHeaderSize + 4 * i)));
}
