// Our own declarations of the VST 3 binary interface, part two: the structs, the constants
// and every interface a plug-in and its host exchange, in vtable order. Compile-time checks at
// the end hold each struct's size and offsets and each interface's slot count against the
// binary interface on every target (Linux x86-64, Windows x64 and x86).
#pragma once

#include "vst3/vst3_base.h"

#include <cstddef>

namespace vst3 {

// --- constants -----------------------------------------------------------------------------

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// The enums are unscoped with a fixed 32-bit type, so their values convert without a cast to the
// int32 fields and arguments below, which are declared as plain integers.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
// Each value is its own bit, so several reasons go into one restartComponent call:
// kParamValuesChanged | kParamTitlesChanged is 4 + 16 = 20.
enum RestartFlags : int32 { kReloadComponent = 1, kParamValuesChanged = 4, kParamTitlesChanged = 16 };

inline constexpr uint32 kNoTail = 0;
inline constexpr int32 kRootUnitId = 0;
// Root is unit 0, a real ID, so "none" has to be negative: a test for zero would take the root for
// a missing parent.
inline constexpr int32 kNoParentUnitId = -1;
inline constexpr int32 kNoProgramListId = -1;
// All 32 bits set, the largest ParamID. No real parameter may use this ID.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
// The largest int32, because the cardinality fields it is meant for are signed.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
inline constexpr SpeakerArrangement kArrEmpty = 0;
// Mono has a bit of its own (bit 19, 524288) and is not kSpeakerL, so a bus holding 1 << 0 does
// not compare equal to mono. Stereo is the two low bits, 1 | 2 = 3. The number of set bits is the
// number of channels.
inline constexpr SpeakerArrangement kArrMono = 1 << 19;
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

// Hosts pass their own copies of such strings, so compare the text and not the pointer.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewType = "editor";

// --- factory structs (default packing, the same on every target) ----------------------------

struct PFactoryInfo {
    // The enum sits inside the struct so that its kNoFlags does not clash with the one in
    // ParameterInfo.
    enum FactoryFlags : int32 { kNoFlags = 0, kUnicode = 16 };
    // The texts are arrays inside the struct, not pointers: a longer string must be cut to leave
    // room for the terminating zero (63 characters here). 64 + 256 + 128 = 448 puts flags on a
    // multiple of 4 without padding.
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

// 16 + 4 + 32 + 64 = 116 bytes, with no padding.
struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Begins with the fields of PClassInfo at the same offsets, so classFlags starts at 116, where the
// smaller struct ends. The rest gives 120 + 128 + 64 + 64 = 376 for sdkVersion and 440 in all.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Not a widened copy throughout: category and subCategories stay 8-bit while the other texts are
// char16. The 128-byte name moves classFlags from 116 to 52 + 128 = 180, so the struct must be
// filled field by field and not copied from a PClassInfo2.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// --- bus, parameter, unit and view structs ----------------------------------------------------

struct BusInfo {
    int32 mediaType;
    int32 direction;
    int32 channelCount;
    // 128 UTF-16 units, 256 bytes: 127 units of text and the terminating zero. Three int32 before
    // it and the 256 bytes put busType at 268.
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo {
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};

struct ParameterInfo {
    enum ParameterFlags : int32 {
        // Bits to combine in flags: a list parameter that can be automated has 1 | 8 = 9.
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 16,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts the steps between values, not the values: 3 means four states, at 0, 1/3, 2/3 and 1
    // normalized, and 0 means continuous.
    int32 stepCount;
    // The ID and the three strings take 4 + 3 * 256 = 772 bytes and stepCount 4 more, so this
    // double falls on 776, a multiple of 8, and needs no padding.
    ParamValue defaultNormalizedValue;
    int32 unitId;
    int32 flags;
};

struct UnitInfo {
    int32 id;
    // kNoParentUnitId for the root unit; programListId likewise takes kNoProgramListId for a unit
    // without programs.
    int32 parentUnitId;
    String128 name;
    int32 programListId;
};

struct ProgramListInfo {
    int32 id;
    String128 name;
    int32 programCount;
};

// Holds edges, not a position and a size: the width is right - left. The editor's 312 x 192 placed
// at the origin is {0, 0, 312, 192}, and at scale 2 {0, 0, 624, 384}.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// --- processing structs -----------------------------------------------------------------------

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    // The three int32 end at 12 and the double is aligned to 8, so four bytes of padding put it at
    // 16. A target that aligns double to 4 inside structs, such as 32-bit Linux, stops at the
    // checks below.
    double sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit for each channel, the lowest for channel 0: 3 marks both channels of a stereo bus as
    // silent.
    uint64 silenceFlags;
    // One pointer seen as two types: ProcessData::symbolicSampleSize says which member is meant,
    // and reading the other would take floats for doubles. It is indexed by channel first, then by
    // sample. The struct is 24 bytes on 32-bit targets too, as the uint64 rounds 16 + 4 up to a
    // multiple of 8.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0: hosts make such calls to deliver parameter changes without audio, so code that
    // processes a block must cope with an empty one.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // The only struct here whose size depends on the pointer width. Five int32 end at 20; 64-bit
    // targets pad to 24 and add seven pointers of 8 bytes (80), 32-bit ones go on at 20 with seven
    // of 4 (48).
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    // IEventList is only declared, so these pointers can be tested and passed on but not called
    // through.
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Two single bytes and an int16 make 4 bytes, which lets smpteOffsetSubframes follow at 92 in
// ProcessContext without padding.
struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // Bits that say which of the optional fields below the host has filled in; look here before
    // using tempo, the bar position or the time signature. Four bytes of padding follow, as the
    // double after it starts at 8.
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // Ends at 108; four bytes of tail padding bring the struct to 112, a multiple of its 8-byte
    // alignment.
    int32 samplesToNextClock;
};

// --- module and factory -----------------------------------------------------------------------

class IPluginFactory : public FUnknown {
public:
    // Hides the iid of FUnknown. queryHost and answerInterface read I::iid, so an interface
    // without its own would compile and silently ask for its base instead. The same holds for
    // kSlots.
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    // The base's slots plus the methods declared here, 3 + 4 = 7. The addend is written by hand
    // and has to follow the list of methods.
    static constexpr int kSlots = FUnknown::kSlots + 4;

    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3_CALL countClasses() = 0;
    virtual tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both IDs are typed as strings but are 16 raw bytes without a terminator, and may contain
    // zeros (FUnknown's begins with eight). Compare them with Uid::matches, not as text.
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Extends the first factory by single inheritance: slots 0 to 6 stay as they are and getClassInfo2
// becomes slot 7. New methods may only come after the inherited ones, or hosts would call the
// wrong function.
class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    static constexpr int kSlots = IPluginFactory::kSlots + 1;

    virtual tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    static constexpr int kSlots = IPluginFactory2::kSlots + 2;

    virtual tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;
};

// An object that is both IComponent and IEditController contains this base twice. One override of
// initialize and of terminate serves both, but a conversion to FUnknown* is then ambiguous and
// must name its path, as RunLoopHandler does.
class IPluginBase : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    static constexpr int kSlots = FUnknown::kSlots + 2;

    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3_CALL terminate() = 0;
};

// --- host-side objects ------------------------------------------------------------------------

class IBStream : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    static constexpr int kSlots = FUnknown::kSlots + 4;

    // The count comes back apart from the result code, so a caller that needs all its bytes has to
    // look at numBytesRead as well.
    virtual tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3_CALL tell(int64* pos) = 0;
};

class IHostApplication : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    static constexpr int kSlots = FUnknown::kSlots + 2;

    // The pointer carries no length: the caller provides a String128, and the callee must stay
    // within 128 units including the terminating zero. The char16 output strings in the controller
    // and unit interfaces work the same way.
    virtual tresult VST3_CALL getName(char16* name) = 0;
    // As parameters, TUID arrays are plain char pointers and not const, so Uid::data() does not
    // fit: pass a mutable copy of the 16 bytes.
    virtual tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// An edit is a bracket: beginEdit, any number of performEdit with normalized values, then endEdit
// for the same ID. A begin without its end leaves the host holding the parameter as touched.
class IComponentHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    static constexpr int kSlots = FUnknown::kSlots + 4;

    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult VST3_CALL restartComponent(int32 flags) = 0;
};

class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    static constexpr int kSlots = FUnknown::kSlots + 4;

    virtual ParamID VST3_CALL getParameterId() = 0;
    virtual int32 VST3_CALL getPointCount() = 0;
    // Valid indexes run from 0 to getPointCount() - 1. The offset counts samples from the start of
    // the current block, not from the start of the project.
    virtual tresult VST3_CALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
    virtual tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    static constexpr int kSlots = FUnknown::kSlots + 3;

    virtual int32 VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID* id, int32* index) = 0;
};

// --- processor side ---------------------------------------------------------------------------

class IComponent : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    static constexpr int kSlots = IPluginBase::kSlots + 9;

    // classId is an output despite its type: the array parameter is a pointer to the caller's 16
    // bytes, which the callee fills.
    virtual tresult VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_CALL setIoMode(int32 mode) = 0;
    // type takes a MediaTypes value and dir a BusDirections value. Both are int32, so the compiler
    // does not notice when they are swapped.
    virtual int32 VST3_CALL getBusCount(int32 type, int32 dir) = 0;
    virtual tresult VST3_CALL getBusInfo(int32 type, int32 dir, int32 index, BusInfo* bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult VST3_CALL activateBus(int32 type, int32 dir, int32 index, TBool state) = 0;
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
};

// Derives from FUnknown and not from IComponent, so a host gets it through queryInterface and its
// own methods start at slot 3.
class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    static constexpr int kSlots = FUnknown::kSlots + 8;

    // One arrangement for each bus, not for each channel: a stereo bus is a single entry with the
    // value 3.
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VST3_CALL getBusArrangement(int32 dir, int32 index, SpeakerArrangement* arr) = 0;
    // A yes is kResultTrue, which is 0, so the answer has to be compared with the code and not
    // used as a condition.
    virtual tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3_CALL getLatencySamples() = 0;
    // Comes while the component is inactive, which makes it the place to size buffers from
    // maxSamplesPerBlock, outside the audio calls.
    virtual tresult VST3_CALL setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult VST3_CALL process(ProcessData* data) = 0;
    virtual uint32 VST3_CALL getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
    static constexpr int kSlots = FUnknown::kSlots + 1;

    virtual uint32 VST3_CALL getProcessContextRequirements() = 0;
};

// --- controller side --------------------------------------------------------------------------

class IPlugView;

class IEditController : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    static constexpr int kSlots = IPluginBase::kSlots + 13;

    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;
    // IComponent declares setState and getState with the same signatures. In one object that
    // implements both interfaces a single override fills both slots and cannot tell which side the
    // host called.
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
    virtual int32 VST3_CALL getParameterCount() = 0;
    virtual tresult VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) = 0;
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    // Returns the value itself, so there is no result code to report an unknown ID with.
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns one reference to the returned view, as createGrainShiftView hands it out;
    // null means there is no view.
    virtual IPlugView* VST3_CALL createView(FIDString name) = 0;
};

// Unlike the numbered factories this does not extend its namesake: it starts again from FUnknown,
// with 3 + 3 = 6 slots, and has to be answered separately in queryInterface.
class IEditController2 : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
    static constexpr int kSlots = FUnknown::kSlots + 3;

    virtual tresult VST3_CALL setKnobMode(int32 mode) = 0;
    virtual tresult VST3_CALL openHelp(TBool onlyCheck) = 0;
    virtual tresult VST3_CALL openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    static constexpr int kSlots = FUnknown::kSlots + 12;

    virtual int32 VST3_CALL getUnitCount() = 0;
    virtual tresult VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
    virtual int32 VST3_CALL getProgramListCount() = 0;
    virtual tresult VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
    virtual tresult VST3_CALL getProgramName(int32 listId, int32 programIndex, char16* name) = 0;
    virtual tresult VST3_CALL getProgramInfo(int32 listId, int32 programIndex, FIDString attributeId,
                                             char16* attributeValue) = 0;
    virtual tresult VST3_CALL hasProgramPitchNames(int32 listId, int32 programIndex) = 0;
    virtual tresult VST3_CALL getProgramPitchName(int32 listId, int32 programIndex, int16 midiPitch,
                                                  char16* name) = 0;
    virtual int32 VST3_CALL getSelectedUnit() = 0;
    virtual tresult VST3_CALL selectUnit(int32 unitId) = 0;
    virtual tresult VST3_CALL getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel,
                                           int32* unitId) = 0;
    virtual tresult VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IMessage;

// Only for split designs: our single object refuses it, so that hosts do not connect the
// object to itself.
class IConnectionPoint : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
    static constexpr int kSlots = FUnknown::kSlots + 3;

    virtual tresult VST3_CALL connect(IConnectionPoint* other) = 0;
    virtual tresult VST3_CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult VST3_CALL notify(IMessage* message) = 0;
};

// --- editor -----------------------------------------------------------------------------------

class IPlugFrame;

// GrainShiftView also implements IPlugViewContentScaleSupport, so it holds two FUnknown bases and
// two vtable pointers; each interface must be handed out through its own conversion, which
// answerInterface does.
class IPlugView : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    static constexpr int kSlots = FUnknown::kSlots + 12;

    virtual tresult VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_CALL removed() = 0;
    virtual tresult VST3_CALL onWheel(float distance) = 0;
    virtual tresult VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_CALL onFocus(TBool state) = 0;
    virtual tresult VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3_CALL canResize() = 0;
    virtual tresult VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    static constexpr int kSlots = FUnknown::kSlots + 1;

    // The host may call the view's onSize before this returns, so the view's own state should
    // already be consistent when it asks.
    virtual tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The host tells a view its content scale (2 = 200 %); the same IID and method as the
// interface some hosts know as "view scaling".
class IPlugViewContentScaleSupport : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    static constexpr int kSlots = FUnknown::kSlots + 1;

    virtual tresult VST3_CALL setContentScaleFactor(float factor) = 0;
};

namespace linux_ui {

class IEventHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
    static constexpr int kSlots = FUnknown::kSlots + 1;

    virtual void VST3_CALL onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
    static constexpr int kSlots = FUnknown::kSlots + 1;

    virtual void VST3_CALL onTimer() = 0;
};

// Both unregister calls take only the handler, so it must be the same pointer that was registered,
// still alive at that point. RunLoopTimer therefore unregisters before it releases its handler.
class IRunLoop : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
    static constexpr int kSlots = FUnknown::kSlots + 4;

    virtual tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace linux_ui

// --- checks -----------------------------------------------------------------------------------

inline constexpr bool kPointers64 = sizeof(void*) == 8;

// A size alone would miss fields that changed places, so the offset of a late field is held as
// well.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == (kPointers64 ? 80 : 48));
static_assert(offsetof(ProcessData, inputs) == (kPointers64 ? 24 : 20));
static_assert(offsetof(ProcessData, inputParameterChanges) == (kPointers64 ? 40 : 28));
static_assert(offsetof(ProcessData, processContext) == (kPointers64 ? 72 : 44));
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);

// The slot counts of the binary interface (the last slot + 1).
static_assert(FUnknown::kSlots == 3);
// The totals are written out and not built from the base's kSlots, so a wrong base or a wrong
// addend in a class stops the build.
static_assert(IPluginFactory::kSlots == 7 && IPluginFactory2::kSlots == 8 && IPluginFactory3::kSlots == 10);
static_assert(IPluginBase::kSlots == 5);
static_assert(IComponent::kSlots == 14);
static_assert(IAudioProcessor::kSlots == 11);
static_assert(IProcessContextRequirements::kSlots == 4);
static_assert(IEditController::kSlots == 18);
static_assert(IEditController2::kSlots == 6);
static_assert(IUnitInfo::kSlots == 15);
static_assert(IConnectionPoint::kSlots == 6);
static_assert(IBStream::kSlots == 7);
static_assert(IHostApplication::kSlots == 5);
static_assert(IComponentHandler::kSlots == 7);
static_assert(IParamValueQueue::kSlots == 7);
static_assert(IParameterChanges::kSlots == 6);
static_assert(IPlugView::kSlots == 15);
static_assert(IPlugFrame::kSlots == 4);
static_assert(IPlugViewContentScaleSupport::kSlots == 4);
static_assert(linux_ui::IRunLoop::kSlots == 7);
static_assert(linux_ui::IEventHandler::kSlots == 4 && linux_ui::ITimerHandler::kSlots == 4);

// No interface carries data: its size is the vtable pointer's.
static_assert(sizeof(IComponent) == sizeof(void*) && sizeof(IEditController) == sizeof(void*) &&
              sizeof(IPlugView) == sizeof(void*) && sizeof(IPluginFactory3) == sizeof(void*));

// The worked example of the byte order: IComponent's 16 bytes on this platform.
#if defined(_WIN32)
static_assert(IComponent::iid.bytes[0] == '\x31' && IComponent::iid.bytes[3] == '\xE8' &&
              IComponent::iid.bytes[4] == '\xD5' && IComponent::iid.bytes[7] == '\x43' &&
              IComponent::iid.bytes[8] == '\x92' && IComponent::iid.bytes[15] == '\x02');
#else
// The first word 0xE831FF31 is stored as E8 31 FF 31, so byte 3 is 31; the second, 0xF2D54301,
// ends in 01 at byte 7. The literals are chars because char can be signed: the stored byte would
// then be -24 and never equal the integer 0xE8.
static_assert(IComponent::iid.bytes[0] == '\xE8' && IComponent::iid.bytes[3] == '\x31' &&
              IComponent::iid.bytes[4] == '\xF2' && IComponent::iid.bytes[7] == '\x01' &&
              IComponent::iid.bytes[8] == '\x92' && IComponent::iid.bytes[15] == '\x02');
#endif

}  // namespace vst3
