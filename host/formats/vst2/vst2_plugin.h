// One VST 2 effect created from a library, with the host's side of its life: open, sample
// rate and block size, mains on and off, close. Text requests come back as std::string
// read from a generous, always-terminated buffer, whatever the plug-in writes.
#pragma once

#include "host/formats/hosted_plugin.h"
#include "host/formats/vst2/vst2_host_callback.h"
#include "host/formats/vst2/vst2_library.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class Vst2Plugin : public HostedPlugin {
public:
    // Loads the library and creates the effect through its entry. Throws a plug-in problem
    // (exit status 2) for a library without an entry, an entry that returns null and a record
    // without the VST 2 magic. UI thread.
    Vst2Plugin(const std::filesystem::path& path, Vst2HostContext& host);
    ~Vst2Plugin() override;
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    AEffect& effect() { return *record; }
    const AEffect& effect() const { return *record; }
    const std::filesystem::path& path() const { return libraryPath; }
    Vst2HostContext& host() { return hostContext; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // The host sequence, each step at most once in its state; UI thread.
    void open();
    void setSampleRate(double hz);
    void setBlockSize(VstInt32 frames);
    void setMainsOn(bool on);   // resume / suspend, with effStartProcess / effStopProcess
    void close();               // mains off if on, then effClose; the record is gone afterwards

    // Identity; UI thread.
    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstInt32 vendorVersion();
    VstInt32 vstVersion();
    VstInt32 category();

    // Parameters and programs; UI thread.
    VstInt32 numParameters() override { return record->numParams; }
    VstInt32 numPrograms() override { return record->numPrograms; }
    std::string parameterName(VstInt32 index) override;
    std::string parameterLabel(VstInt32 index) override;
    std::string parameterDisplay(VstInt32 index) override;
    float parameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);
    VstInt32 currentProgram() override;
    void setProgram(VstInt32 program);
    std::string currentProgramName();
    // Empty when the plug-in does not answer effGetProgramNameIndexed.
    std::string programName(VstInt32 program);

    // The format-neutral view: normalised values, the record's identity.
    std::string formatName() const override { return "VST 2"; }
    std::string location() const override { return libraryPath.string(); }
    std::vector<std::pair<std::string, std::string>> identityRows() override;
    std::vector<std::pair<std::string, std::string>> identityJson() override;
    int numInputs() override { return record->numInputs; }
    int numOutputs() override { return record->numOutputs; }
    double nativeValue(int index) override { return parameter(index); }
    void setNormalised(int index, double value) override { setParameter(index, static_cast<float>(value)); }
    ParameterRange plainRange(int) override { return {0.0, 1.0}; }
    void setPlain(int index, double value) override { setNormalised(index, value); }
    void selectProgram(int program) override { setProgram(program); }
    // The indexed name; plug-ins without indexed names still name the current one.
    std::string programListName(int program) override;
    void prepare(double sampleRate, int maxBlockFrames) override;
    void startProcessing() override { setMainsOn(true); }
    void process(float** inputs, float** outputs, int frames, bool accumulate) override;
    void stopProcessing() override { setMainsOn(false); }
    bool canAccumulate() override { return record->process != nullptr; }

    // The state as VST 2 hosts keep it: the bank chunk (effGetChunk, effSetChunk with index
    // 0) for effects that keep their programs in chunks; for the others the current program
    // as a program file holds it ('CcnK' 'FxCk': name and every parameter's value, big-endian),
    // loaded back parameter by parameter.
    std::vector<std::uint8_t> saveState() override;
    void loadState(const std::vector<std::uint8_t>& bytes) override;

    // The editor: effEditGetRect, effEditOpen with the parent, effEditIdle, effEditClose; the
    // sizes it asks for through audioMasterSizeWindow, the edits through audioMasterAutomate.
    std::string editorUnavailable() override;
    EditorSize editorSize() override;
    void openEditor(void* parent) override;
    void idleEditor() override { dispatch(effEditIdle); }
    EditorSize takeResizeRequest() override;
    void closeEditor() override;
    std::vector<ReportedChange> takeReportedChanges() override;

    // Audio; audio thread (the render loop's thread).
    bool canReplace() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void processAccumulating(float** inputs, float** outputs, VstInt32 frames);

private:
    std::string readText(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

    std::filesystem::path libraryPath;
    Vst2HostContext& hostContext;
    std::unique_ptr<Vst2Library> library;
    AEffect* record = nullptr;
    bool opened = false;
    bool mainsOn = false;
    bool editorOpen = false;
    EditorSize lastRequested;
};

// "VtRa" for a code whose top byte is 'V', as the VST 2 interface reads four-character codes;
// bytes outside printable ASCII become '?'.
std::string fourCharText(VstInt32 code);
// The same four bytes in memory order (little-endian machines: the lowest byte first).
std::string fourCharMemoryText(VstInt32 code);
std::string categoryName(VstInt32 category);
std::vector<std::string> flagNames(VstInt32 flags);
