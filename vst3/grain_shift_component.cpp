#include "vst3/grain_shift_component.h"

#include "effect/block_splitter.h"
#include "effect/core_state.h"
#include "vst3/view_factory.h"
#include "vst3/vst3_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

namespace grain_shift_vst3 {

namespace {

using namespace vst3;

// Hosts may hand over fewer bytes per read than asked (Ardour, the SDK's memory stream) or
// answer kResultFalse at a chunk's end: read until the state is whole or nothing comes.
StateProblem readStream(IBStream* stream, SavedState& state)
{
    if (!stream)
        return StateProblem::truncated;
    bool ended = false;
    const auto read = [&](std::uint8_t* to, std::size_t size) -> int32 {
        int32 got = 0;
        if (ended || stream->read(to, static_cast<int32>(size), &got) != kResultOk)
            ended = true;
        return got;
    };
    return ::readState(read, state);
}

bool writeStream(IBStream* stream, const SavedState& state)
{
    const auto write = [&](std::uint8_t* from, std::size_t size) -> int32 {
        int32 written = 0;
        return stream->write(from, static_cast<int32>(size), &written) == kResultOk ? written : -1;
    };
    return ::writeState(write, state);
}

// The two channel pointers of the first bus, or false.
bool stereoChannels(const AudioBusBuffers* buses, int32 count, float*& left, float*& right)
{
    if (!buses || count < 1 || buses[0].numChannels < 2 || !buses[0].channelBuffers32)
        return false;
    left = buses[0].channelBuffers32[0];
    right = buses[0].channelBuffers32[1];
    return left && right;
}

// One parameter queue of a block, walked in point order. A point whose offset lies before
// the queue's previous one is taken at the previous one's: points apply in queue order.
struct QueueCursor {
    IParamValueQueue* queue = nullptr;
    ParamID id = kNoParamId;
    int32 count = 0;
    int32 next = 0;
    int32 nextOffset = 0;  // of point `next`, while next < count
    ParamValue nextValue = 0.0;

    void load(int32 frames)
    {
        while (next < count) {
            int32 offset = 0;
            if (queue->getPoint(next, &offset, &nextValue) == kResultOk) {
                nextOffset = std::max(nextOffset, std::clamp(offset, 0, frames));
                return;
            }
            ++next;  // a point the host cannot give is skipped
        }
    }
};

// The points of a block's queues as one sequence in frame order; among points at one frame,
// the queues' order (the program's queue first), each queue's points in its own order.
class QueueMerge {
public:
    QueueMerge(QueueCursor* cursors, int32 queues, int32 frames) : cursors(cursors), queues(queues), frames(frames) {}
    bool operator()(ChangePoint& point)
    {
        int32 earliest = -1;
        for (int32 q = 0; q < queues; ++q)
            if (cursors[q].next < cursors[q].count &&
                (earliest < 0 || cursors[q].nextOffset < cursors[earliest].nextOffset))
                earliest = q;
        if (earliest < 0)
            return false;
        QueueCursor& c = cursors[earliest];
        point = {c.nextOffset, c.id, c.nextValue};
        ++c.next;
        c.load(frames);
        return true;
    }

private:
    QueueCursor* cursors;
    int32 queues;
    int32 frames;
};

}  // namespace

GrainShiftComponent::GrainShiftComponent()
{
    for (int32 i = 0; i < kNumParameters; ++i)
        hostValues[i].store(core.getParameter(i));
    hostValues[kBypassId].store(0.0);
    hostValues[kProgramId].store(programToNormalised(core.getProgram()));
    output.setSampleRate(sampleRate);
}

GrainShiftComponent::~GrainShiftComponent() = default;

// --- FUnknown -------------------------------------------------------------------------------

tresult GrainShiftComponent::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // FUnknown and IPluginBase through the component side, always the same pointer.
    if (FUnknown::iid.matches(iid) || IPluginBase::iid.matches(iid)) {
        IComponent* component = this;
        addRef();
        *obj = FUnknown::iid.matches(iid) ? static_cast<void*>(static_cast<FUnknown*>(component))
                                          : static_cast<void*>(static_cast<IPluginBase*>(component));
        return kResultOk;
    }
    if (answerInterface<IComponent>(iid, this, obj) || answerInterface<IAudioProcessor>(iid, this, obj) ||
        answerInterface<IEditController>(iid, this, obj) || answerInterface<IEditController2>(iid, this, obj) ||
        answerInterface<IUnitInfo>(iid, this, obj) || answerInterface<IProcessContextRequirements>(iid, this, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 GrainShiftComponent::addRef() { return references.fetch_add(1) + 1; }

uint32 GrainShiftComponent::release()
{
    const uint32 left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

// --- IPluginBase ----------------------------------------------------------------------------

tresult GrainShiftComponent::initialize(FUnknown* hostContext)
{
    if (initialized)
        return kResultOk;
    initialized = true;
    context.keep(hostContext);
    return kResultOk;
}

tresult GrainShiftComponent::terminate()
{
    timer.reset();
    handler.reset();
    context.reset();
    initialized = false;
    return kResultOk;
}

// --- IComponent -----------------------------------------------------------------------------

tresult GrainShiftComponent::getControllerClassId(TUID) { return kNotImplemented; }

tresult GrainShiftComponent::setIoMode(int32) { return kNotImplemented; }

int32 GrainShiftComponent::getBusCount(int32 type, int32 dir)
{
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult GrainShiftComponent::getBusInfo(int32 type, int32 dir, int32 index, BusInfo* bus)
{
    if (!bus || type != kAudio || (dir != kInput && dir != kOutput) || index != 0)
        return kInvalidArgument;
    *bus = {};
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = 2;
    copyToUtf16(bus->name, 128, dir == kInput ? "Stereo In" : "Stereo Out");
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult GrainShiftComponent::getRoutingInfo(RoutingInfo*, RoutingInfo*) { return kNotImplemented; }

tresult GrainShiftComponent::activateBus(int32 type, int32 dir, int32 index, TBool)
{
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0 ? kResultOk : kInvalidArgument;
}

tresult GrainShiftComponent::setActive(TBool state)
{
    if (state) {
        output.setBypassed(bypassed.load());
        output.finish();
    } else {
        core.suspend();
    }
    return kResultOk;
}

// --- IAudioProcessor ------------------------------------------------------------------------

tresult GrainShiftComponent::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts)
{
    const bool stereo = numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == kArrStereo &&
                        outputs[0] == kArrStereo;
    // Anything else: we stay stereo, which getBusArrangement tells the host.
    return stereo ? kResultTrue : kResultFalse;
}

tresult GrainShiftComponent::getBusArrangement(int32 dir, int32 index, SpeakerArrangement* arr)
{
    if (!arr || (dir != kInput && dir != kOutput) || index != 0)
        return kInvalidArgument;
    *arr = kArrStereo;
    return kResultOk;
}

// The engine works in 32-bit samples at its edges; a 64-bit path would convert on the way in
// and out and gain the host nothing.
tresult GrainShiftComponent::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 GrainShiftComponent::getLatencySamples() { return 0; }

// A rate the voices cannot run at is refused, not kept quiet: the instance stays as it was.
tresult GrainShiftComponent::setupProcessing(ProcessSetup* setup)
{
    if (!setup || setup->symbolicSampleSize != kSample32)
        return kResultFalse;
    if (!(setup->sampleRate > 0.0 && std::isfinite(setup->sampleRate)))
        return kInvalidArgument;
    sampleRate = setup->sampleRate;
    core.setSampleRate(sampleRate);
    output.setSampleRate(sampleRate);
    return kResultOk;
}

tresult GrainShiftComponent::setProcessing(TBool) { return kResultOk; }

// VST 3's kInfiniteTail is the kit's endless tail (0xFFFFFFFF).
uint32 GrainShiftComponent::getTailSamples() { return core.tailFrames(); }

// Audio thread: the effect's parameters go into the core (which takes them over at the start
// of the next stretch it renders), the bypass into the fade, a program into the core with its
// values shown to the host.
void GrainShiftComponent::applyPoint(ParamID id, ParamValue value)
{
    if (!(value >= 0.0 && value <= 1.0))
        return;  // not a normalised value: ignored, as a knob cannot give it
    if (isEffectParameter(id)) {
        core.setParameter(static_cast<int32>(id), hostFloat(value));
    } else if (id == kBypassId) {
        bypassed.store(bypassFrom(value));
    } else if (id == kProgramId) {
        core.setProgram(programFrom(value));
        for (int32 i = 0; i < kNumParameters; ++i)
            storeHostValue(i, core.getParameter(i));
        announce(kEffectBits);
    } else {
        return;
    }
    storeHostValue(id, value);
}

// Audio thread: frames from to to of the block.
void GrainShiftComponent::render(const ProcessData& data, int32 from, int32 to)
{
    float *outLeft = nullptr, *outRight = nullptr;
    if (!stereoChannels(data.outputs, data.numOutputs, outLeft, outRight))
        return;
    float *inLeft = nullptr, *inRight = nullptr;
    const bool haveInput = stereoChannels(data.inputs, data.numInputs, inLeft, inRight);
    output.setBypassed(bypassed.load());
    output.render(core, haveInput ? inLeft + from : nullptr, haveInput ? inRight + from : nullptr, outLeft + from,
                  outRight + from, to - from);
    data.outputs[0].silenceFlags = 0;
}

// Audio thread. The block is split at every point of every queue (splitBlock); points at or
// past the block's end, and all points of a call without audio, apply after the audio. Audio
// in any sample size but the 32 bits setupProcessing accepted is refused with nothing
// applied or rendered: the outputs cannot be written, and a host must not take them as done.
tresult GrainShiftComponent::process(ProcessData* data)
{
    if (!data)
        return kInvalidArgument;
    const int32 frames = std::max(data->numSamples, 0);
    if (frames > 0 && data->symbolicSampleSize != kSample32)
        return kInvalidArgument;
    QueueCursor cursors[kMaxQueues];
    int32 queues = 0;
    if (IParameterChanges* changes = data->inputParameterChanges) {
        const int32 count = changes->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue)
                continue;
            QueueCursor cursor{queue, queue->getParameterId(), queue->getPointCount()};
            if (!isKnownParameter(cursor.id) || cursor.count <= 0)
                continue;
            if (queues == kMaxQueues) {
                ParamValue last = 0.0;
                int32 offset = 0;
                if (queue->getPoint(cursor.count - 1, &offset, &last) == kResultOk)
                    applyPoint(cursor.id, last);
                continue;
            }
            cursor.load(frames);
            // The program first among changes at one frame, so that values sent with it win.
            if (cursor.id == kProgramId && queues > 0) {
                cursors[queues++] = cursors[0];
                cursors[0] = cursor;
            } else {
                cursors[queues++] = cursor;
            }
        }
    }
    splitBlock(
        frames, QueueMerge(cursors, queues, frames), [this](const ChangePoint& point) { applyPoint(point.id, point.value); },
        [this, data](int32 from, int32 to) { render(*data, from, to); });
    announceChanges(data->outputParameterChanges, frames > 0 ? frames - 1 : 0);
    return kResultOk;
}

// Audio thread: the values the host has not been told of, as points at the block's last
// frame (Ardour takes the last point of each queue to its controls and to setParamNormalized,
// which only stores them). Nothing is taken when the host gives no list.
void GrainShiftComponent::announceChanges(IParameterChanges* outputs, int32 offset)
{
    if (!outputs || unannounced.load() == 0)
        return;
    const uint32 ids = unannounced.exchange(0);
    for (ParamID id = 0; id < static_cast<ParamID>(kNumVst3Parameters); ++id) {
        if (!(ids & (1u << id)))
            continue;
        int32 index = 0;
        IParamValueQueue* queue = outputs->addParameterData(&id, &index);
        int32 point = 0;
        if (!queue || queue->addPoint(offset, hostValues[id].load(), &point) != kResultOk)
            unannounced.fetch_or(1u << id);  // the host's list is full: the next block tries again
    }
}

// --- state ----------------------------------------------------------------------------------

// UI thread: what the host's view holds, with the programs as the core keeps them.
SavedState GrainShiftComponent::currentState()
{
    float current[kNumParameters];
    for (int32 i = 0; i < kNumParameters; ++i)
        current[i] = hostFloat(hostValues[i].load());
    return captureState(core, programFrom(hostValues[kProgramId].load()), current,
                        bypassFrom(hostValues[kBypassId].load()));
}

void GrainShiftComponent::applyState(const SavedState& s)
{
    restoreState(core, s);
    for (int32 i = 0; i < kNumParameters; ++i)
        storeHostValue(i, s.currentValues[i]);
    bypassed.store(bypassFrom(s.bypass));
    storeHostValue(kBypassId, s.bypass);
    storeHostValue(kProgramId, programToNormalised(s.currentProgram));
}

tresult GrainShiftComponent::loadComponentState(IBStream* stream)
{
    SavedState state;
    if (readStream(stream, state) != StateProblem::none)
        return kResultFalse;
    applyState(state);
    announce(kEffectBits | 1u << kBypassId | 1u << kProgramId);
    return kResultOk;
}

tresult GrainShiftComponent::saveComponentState(IBStream* stream)
{
    if (!stream)
        return kInvalidArgument;
    return writeStream(stream, currentState()) ? kResultOk : kResultFalse;
}

// The controller side keeps nothing of its own: everything is in the component's state.
tresult GrainShiftComponent::loadControllerState(IBStream*) { return kResultOk; }
tresult GrainShiftComponent::saveControllerState(IBStream*) { return kResultOk; }

// The host's view follows the saved values; the core already has them (the host gives the
// same bytes to setState first), and loading them again changes nothing.
tresult GrainShiftComponent::setComponentState(IBStream* stream)
{
    SavedState state;
    if (readStream(stream, state) != StateProblem::none)
        return kResultFalse;
    for (int32 i = 0; i < kNumParameters; ++i)
        storeHostValue(i, state.currentValues[i]);
    storeHostValue(kBypassId, state.bypass);
    storeHostValue(kProgramId, programToNormalised(state.currentProgram));
    return kResultOk;
}

// --- IEditController ------------------------------------------------------------------------

int32 GrainShiftComponent::getParameterCount() { return kNumVst3Parameters; }

tresult GrainShiftComponent::getParameterInfo(int32 paramIndex, vst3::ParameterInfo* info)
{
    return info && describeParameter(paramIndex, *info) ? kResultOk : kInvalidArgument;
}

tresult GrainShiftComponent::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string)
{
    if (!string || !isKnownParameter(id) || !(valueNormalized >= 0.0 && valueNormalized <= 1.0))
        return kInvalidArgument;
    char text[128] = {};
    if (isEffectParameter(id))
        effectValueText(id, valueNormalized, text, sizeof text);
    else if (id == kBypassId)
        copyToAscii(text, sizeof text, bypassText(valueNormalized));
    else
        core.getProgramNameIndexed(programFrom(valueNormalized), text);
    copyToUtf16(string, 128, text);
    return kResultOk;
}

tresult GrainShiftComponent::getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized)
{
    if (!string || !valueNormalized || !isKnownParameter(id))
        return kInvalidArgument;
    const std::string typed = fromUtf16(string);
    if (id == kProgramId) {
        for (int32 p = 0; p < kNumPrograms; ++p) {
            char name[GrainShiftProgram::kNameSize] = {};
            core.getProgramNameIndexed(p, name);
            if (typed == name) {
                *valueNormalized = programToNormalised(p);
                return kResultOk;
            }
        }
    }
    return parseValueText(id, typed, *valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue GrainShiftComponent::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    return toPlain(id, valueNormalized);
}

ParamValue GrainShiftComponent::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return fromPlain(id, plainValue);
}

ParamValue GrainShiftComponent::getParamNormalized(ParamID id)
{
    return isKnownParameter(id) ? hostValues[id].load() : 0.0;
}

// UI thread: the host's view only (the change reaches the sound through process()). A
// program selected here shows its values at once; the host is not called back.
tresult GrainShiftComponent::setParamNormalized(ParamID id, ParamValue value)
{
    if (!isKnownParameter(id) || !(value >= 0.0 && value <= 1.0))
        return kInvalidArgument;
    storeHostValue(id, value);
    if (id == kProgramId) {
        showProgramValues(programFrom(value));
        announce(kEffectBits);
    }
    return kResultOk;
}

void GrainShiftComponent::onUiTimer()
{
    if (hostViewStale.exchange(false) && handler)
        handler->restartComponent(kParamValuesChanged);
}

void GrainShiftComponent::showProgramValues(int32 program)
{
    for (int32 i = 0; i < kNumParameters; ++i)
        storeHostValue(i, core.programValue(program, i));
}

// Some hosts offer their run loop on the handler rather than on the context (Ardour's handler
// is its run loop on Linux).
tresult GrainShiftComponent::setComponentHandler(IComponentHandler* newHandler)
{
    if (!newHandler || !timer)
        timer.reset();
    handler.keep(newHandler);
    if (!timer && context)
        timer = UiTimer::start(context.get(), *this, kUiTimerMs);
    if (!timer && newHandler)
        timer = UiTimer::start(newHandler, *this, kUiTimerMs);
    return kResultOk;
}

// Hosts ask with "editor", some with null when that fails; both get the editor.
IPlugView* GrainShiftComponent::createView(FIDString name)
{
    if (name && std::strcmp(name, kEditorViewType) != 0)
        return nullptr;
    return createGrainShiftView(*this);
}

void GrainShiftComponent::reportBeginEdit(ParamID id)
{
    if (handler)
        handler->beginEdit(id);
}

void GrainShiftComponent::reportEdit(ParamID id, ParamValue value)
{
    if (!isKnownParameter(id))
        return;
    storeHostValue(id, value);
    if (handler)
        handler->performEdit(id, value);
}

void GrainShiftComponent::reportEndEdit(ParamID id)
{
    if (handler)
        handler->endEdit(id);
}

// --- IEditController2 -----------------------------------------------------------------------

tresult GrainShiftComponent::setKnobMode(int32) { return kResultOk; }
tresult GrainShiftComponent::openHelp(TBool) { return kResultFalse; }
tresult GrainShiftComponent::openAboutBox(TBool) { return kResultFalse; }

// --- IUnitInfo ------------------------------------------------------------------------------

int32 GrainShiftComponent::getUnitCount() { return 1; }

tresult GrainShiftComponent::getUnitInfo(int32 unitIndex, UnitInfo* info)
{
    if (!info || unitIndex != 0)
        return kInvalidArgument;
    *info = {};
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    copyToUtf16(info->name, 128, GrainShiftCore::kEffectName);
    info->programListId = kProgramListId;
    return kResultOk;
}

int32 GrainShiftComponent::getProgramListCount() { return 1; }

tresult GrainShiftComponent::getProgramListInfo(int32 listIndex, ProgramListInfo* info)
{
    if (!info || listIndex != 0)
        return kInvalidArgument;
    *info = {};
    info->id = kProgramListId;
    copyToUtf16(info->name, 128, "Programs");
    info->programCount = kNumPrograms;
    return kResultOk;
}

tresult GrainShiftComponent::getProgramName(int32 listId, int32 programIndex, char16* name)
{
    char text[GrainShiftProgram::kNameSize] = {};
    if (!name || listId != kProgramListId || !core.getProgramNameIndexed(programIndex, text))
        return kInvalidArgument;
    copyToUtf16(name, 128, text);
    return kResultOk;
}

tresult GrainShiftComponent::getProgramInfo(int32, int32, FIDString, char16*) { return kResultFalse; }
tresult GrainShiftComponent::hasProgramPitchNames(int32, int32) { return kResultFalse; }
tresult GrainShiftComponent::getProgramPitchName(int32, int32, int16, char16*) { return kResultFalse; }
int32 GrainShiftComponent::getSelectedUnit() { return kRootUnitId; }
tresult GrainShiftComponent::selectUnit(int32 unitId) { return unitId == kRootUnitId ? kResultOk : kResultFalse; }

tresult GrainShiftComponent::getUnitByBus(int32 type, int32 dir, int32 busIndex, int32, int32* unitId)
{
    if (!unitId || type != kAudio || (dir != kInput && dir != kOutput) || busIndex != 0)
        return kInvalidArgument;
    *unitId = kRootUnitId;
    return kResultOk;
}

tresult GrainShiftComponent::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace grain_shift_vst3
