// The VST 3 plug-in: one object that is both the audio processor and the edit controller
// (hosts ask the component for IEditController first and then use it as its own controller),
// around the shared core. Stereo in, stereo out, 32-bit samples.
//
// Two sets of values, as VST 3 has them: the host's view (getParamNormalized, what the
// controller was told by setParamNormalized, the editor's edits, and what process applied
// last) and the core, which only process() and the state change. Parameter changes reach the
// core through process() at their sample offsets.
//
// Threads: process() on the audio thread; setProcessing on either; everything else on the
// host's UI thread. Nothing here ever calls the host back from inside a host call (a host that
// holds a lock across setParamNormalized or a program change would deadlock on it); process()
// only fills the output list the host hands it.
#pragma once

#include "effect/bypass_render.h"
#include "effect/grain_shift_core.h"
#include "effect/state_codec.h"
#include "vst3/grain_shift_parameters.h"
#include "vst3/ui_timer.h"
#include "vst3/vst3_interfaces.h"

#include <atomic>
#include <memory>

namespace grain_shift_vst3 {

using vst3::int32;
using vst3::tresult;
using vst3::uint32;

// The class ID, as four words; its bytes follow each platform's order.
inline constexpr vst3::Uid kComponentCid = vst3::makeUid(0x56745261, 0x56535433, 0x4B656C76, 0x61726F31);
inline constexpr const char* kComponentCidText = "56745261565354334B656C7661726F31";

// IComponent and IEditController both have setState and getState with one signature; in one
// class one override would fill both slots and the host would store the processor's state
// twice. These two shims give each slot a name of its own.
class ComponentSide : public vst3::IComponent {
public:
    tresult VST3_CALL setState(vst3::IBStream* state) final { return loadComponentState(state); }
    tresult VST3_CALL getState(vst3::IBStream* state) final { return saveComponentState(state); }

protected:
    virtual tresult loadComponentState(vst3::IBStream* state) = 0;
    virtual tresult saveComponentState(vst3::IBStream* state) = 0;
};

class ControllerSide : public vst3::IEditController {
public:
    tresult VST3_CALL setState(vst3::IBStream* state) final { return loadControllerState(state); }
    tresult VST3_CALL getState(vst3::IBStream* state) final { return saveControllerState(state); }

protected:
    virtual tresult loadControllerState(vst3::IBStream* state) = 0;
    virtual tresult saveControllerState(vst3::IBStream* state) = 0;
};

class GrainShiftComponent final : public ComponentSide,
                                  public ControllerSide,
                                  public vst3::IAudioProcessor,
                                  public vst3::IUnitInfo,
                                  public vst3::IEditController2,
                                  public vst3::IProcessContextRequirements,
                                  private UiTimer::Client {
public:
    // Parameter queues one process() call follows; more (a host repeating IDs) are applied
    // at the block's start.
    static constexpr int32 kMaxQueues = 32;
    // How often the UI timer looks for news for the host.
    static constexpr unsigned kUiTimerMs = 50;

    GrainShiftComponent();
    ~GrainShiftComponent();
    GrainShiftComponent(const GrainShiftComponent&) = delete;
    GrainShiftComponent& operator=(const GrainShiftComponent&) = delete;

    bool valid() const { return core.valid(); }

    // FUnknown; any thread.
    tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    uint32 VST3_CALL addRef() override;
    uint32 VST3_CALL release() override;

    // IPluginBase, for both sides: hosts call each twice on this one object, so both are
    // idempotent. UI thread.
    tresult VST3_CALL initialize(vst3::FUnknown* context) override;
    tresult VST3_CALL terminate() override;

    // IComponent; UI thread.
    tresult VST3_CALL getControllerClassId(vst3::TUID classId) override;
    tresult VST3_CALL setIoMode(int32 mode) override;
    int32 VST3_CALL getBusCount(int32 type, int32 dir) override;
    tresult VST3_CALL getBusInfo(int32 type, int32 dir, int32 index, vst3::BusInfo* bus) override;
    tresult VST3_CALL getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
    tresult VST3_CALL activateBus(int32 type, int32 dir, int32 index, vst3::TBool state) override;
    tresult VST3_CALL setActive(vst3::TBool state) override;

    // IAudioProcessor; UI thread but for setProcessing (either) and process (audio thread).
    tresult VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, int32 numIns,
                                         vst3::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult VST3_CALL getBusArrangement(int32 dir, int32 index, vst3::SpeakerArrangement* arr) override;
    tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 VST3_CALL getLatencySamples() override;
    tresult VST3_CALL setupProcessing(vst3::ProcessSetup* setup) override;
    tresult VST3_CALL setProcessing(vst3::TBool state) override;
    tresult VST3_CALL process(vst3::ProcessData* data) override;
    uint32 VST3_CALL getTailSamples() override;

    // IEditController; UI thread.
    tresult VST3_CALL setComponentState(vst3::IBStream* state) override;
    int32 VST3_CALL getParameterCount() override;
    tresult VST3_CALL getParameterInfo(int32 paramIndex, vst3::ParameterInfo* info) override;
    tresult VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                            vst3::char16* string) override;
    tresult VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                            vst3::ParamValue* valueNormalized) override;
    vst3::ParamValue VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue VST3_CALL getParamNormalized(vst3::ParamID id) override;
    tresult VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    tresult VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_CALL createView(vst3::FIDString name) override;

    // IEditController2; UI thread.
    tresult VST3_CALL setKnobMode(int32 mode) override;
    tresult VST3_CALL openHelp(vst3::TBool onlyCheck) override;
    tresult VST3_CALL openAboutBox(vst3::TBool onlyCheck) override;

    // IUnitInfo: one unit, with the eight programs as its program list; UI thread.
    int32 VST3_CALL getUnitCount() override;
    tresult VST3_CALL getUnitInfo(int32 unitIndex, vst3::UnitInfo* info) override;
    int32 VST3_CALL getProgramListCount() override;
    tresult VST3_CALL getProgramListInfo(int32 listIndex, vst3::ProgramListInfo* info) override;
    tresult VST3_CALL getProgramName(int32 listId, int32 programIndex, vst3::char16* name) override;
    tresult VST3_CALL getProgramInfo(int32 listId, int32 programIndex, vst3::FIDString attributeId,
                                     vst3::char16* attributeValue) override;
    tresult VST3_CALL hasProgramPitchNames(int32 listId, int32 programIndex) override;
    tresult VST3_CALL getProgramPitchName(int32 listId, int32 programIndex, vst3::int16 midiPitch,
                                          vst3::char16* name) override;
    int32 VST3_CALL getSelectedUnit() override;
    tresult VST3_CALL selectUnit(int32 unitId) override;
    tresult VST3_CALL getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel, int32* unitId) override;
    tresult VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, vst3::IBStream* data) override;

    // IProcessContextRequirements: the effect needs no transport or tempo.
    uint32 VST3_CALL getProcessContextRequirements() override { return 0; }

    // For the editor view and tests; UI thread.
    GrainShiftCore& getCore() { return core; }
    vst3::IComponentHandler* componentHandler() const { return handler.get(); }
    vst3::FUnknown* hostContext() const { return context.get(); }
    // How often the host's view of id changed (any thread): the editor looks for news.
    uint32 changeCount(vst3::ParamID id) const
    {
        return isKnownParameter(id) ? changes[id].load(std::memory_order_acquire) : 0;
    }
    // The editor's gestures, told to the host as begin / perform / end edits. UI thread.
    void reportBeginEdit(vst3::ParamID id);
    void reportEdit(vst3::ParamID id, vst3::ParamValue value);
    void reportEndEdit(vst3::ParamID id);

private:
    tresult loadComponentState(vst3::IBStream* state) override;
    tresult saveComponentState(vst3::IBStream* state) override;
    tresult loadControllerState(vst3::IBStream* state) override;
    tresult saveControllerState(vst3::IBStream* state) override;

    // UI thread, from our own timer: tells the host that values changed behind its back
    // (a program change, a loaded state), never from inside a host's call.
    void onUiTimer() override;

    SavedState currentState();
    void applyState(const SavedState& state);
    void showProgramValues(int32 program);

    // Audio thread.
    void applyPoint(vst3::ParamID id, vst3::ParamValue value);
    void render(const vst3::ProcessData& data, int32 from, int32 to);

    std::atomic<uint32> references{1};
    bool initialized = false;  // UI thread
    vst3::HostRef<vst3::FUnknown> context;
    vst3::HostRef<vst3::IComponentHandler> handler;
    std::unique_ptr<UiTimer> timer;
    // Raised where the host's view of several values changed at once (by process() or the UI
    // thread); lowered by the UI timer, which tells the host.
    std::atomic<bool> hostViewStale{false};
    // The same news for hosts without a run loop (Ardour 7.3 offers none without an open
    // editor): one bit per parameter ID whose host view changed behind the host's back, set
    // by process() and the UI thread, taken by process(), which tells the host through the
    // block's output parameter changes.
    std::atomic<uint32> unannounced{0};
    static constexpr uint32 kEffectBits = (1u << kNumParameters) - 1;
    void announce(uint32 ids)
    {
        unannounced.fetch_or(ids);
        hostViewStale.store(true);
    }
    void announceChanges(vst3::IParameterChanges* outputs, int32 offset);

    // The host's view of every parameter (IDs 0 to 9), as normalised doubles: written by the
    // UI thread (setParamNormalized, the editor, a state) and by process() for each change it
    // applies; read on any thread.
    std::atomic<double> hostValues[kNumVst3Parameters] = {};
    // Counted up after every store into hostValues, by the thread that stored.
    std::atomic<uint32> changes[kNumVst3Parameters] = {};
    void storeHostValue(vst3::ParamID id, vst3::ParamValue value)
    {
        hostValues[id].store(value);
        changes[id].fetch_add(1, std::memory_order_release);
    }
    // Written by process() and by a state load; read by process().
    std::atomic<bool> bypassed{false};

    // UI thread while inactive; read by process().
    double sampleRate = 44100.0;
    // Audio thread, but for setupProcessing and setActive with processing stopped.
    BypassRender output;

    GrainShiftCore core;
};

}  // namespace grain_shift_vst3
