// The VST 3 back end of the format-neutral commands: a bundle's module, one instance of its
// effect class driven by our host sequence (vst3/hosting), parameters by the controller's
// index (whose IDs it shows), programs from the program list and its program-change
// parameter. Changes made before a block (settings, program selections) reach the sound in
// that block's parameter queues at offset 0, as a host sends them; changes scheduled at a
// frame reach it at that frame's offset in its block.
#pragma once

#include "host/formats/hosted_plugin.h"
#include "host/formats/vst3/hosting/hosted_instance.h"
#include "host/formats/vst3/vst3_editor_frame.h"
#include "host/formats/vst3/vst3_module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Vst3Plugin final : public HostedPlugin {
public:
    explicit Vst3Plugin(const std::string& bundle);
    ~Vst3Plugin() override;

    std::string formatName() const override { return "VST 3"; }
    std::string location() const override { return bundlePath; }
    std::vector<std::pair<std::string, std::string>> identityRows() override;
    std::vector<std::pair<std::string, std::string>> identityJson() override;

    int numInputs() override { return instance->inputChannels(); }
    int numOutputs() override { return instance->outputChannels(); }

    int numParameters() override { return instance->parameterCount(); }
    std::string parameterName(int index) override;
    std::string parameterLabel(int index) override;
    std::string parameterDisplay(int index) override;
    double nativeValue(int index) override;
    void setNormalised(int index, double value) override;
    ParameterRange plainRange(int index) override;
    void setPlain(int index, double value) override;

    int numPrograms() override;
    int currentProgram() override;
    std::string programListName(int program) override;
    void selectProgram(int program) override;

    void prepare(double sampleRate, int maxBlockFrames) override;
    void startProcessing() override;
    void process(float** inputs, float** outputs, int frames, bool accumulate) override;
    void stopProcessing() override;

    // A normalised change at an absolute frame of the rendering (counted from the first
    // processed frame), delivered at its offset in the block that holds it.
    bool scheduleNormalised(long long frame, int index, double value) override;
    // The component's state; loading it tells the controller too, as hosts do.
    std::vector<std::uint8_t> saveState() override;
    void loadState(const std::vector<std::uint8_t>& bytes) override;

    // The editor: the controller's "editor" view attached to the host's window, in our frame
    // with its run loop; the edits through the component handler.
    std::string editorUnavailable() override;
    // Through the view's IPlugViewContentScaleSupport, where it has one; each view made for a
    // later opening is told it too.
    bool setEditorScale(double scale) override;
    EditorSize editorSize() override;
    void openEditor(void* parent) override;
    void idleEditor() override { frame.serve(); }
    EditorSize takeResizeRequest() override;
    void closeEditor() override;
    std::vector<ReportedChange> takeReportedChanges() override;

    vst3_hosting::HostedInstance& hosted() { return *instance; }

private:
    vst3::ParamID idOf(int index);
    vst3::IUnitInfo* units();
    bool giveViewScale();

    struct Scheduled {
        std::int64_t frame;
        vst3::ParamID id;
        double value;
    };

    std::string bundlePath;
    std::unique_ptr<Vst3Module> module;
    std::unique_ptr<vst3_hosting::HostedInstance> instance;
    vst3::IUnitInfo* unitInfo = nullptr;
    vst3::ParamID programId = vst3::kNoParamId;
    // Changes for the next block at offset 0, and changes at given frames.
    vst3_hosting::ParameterChanges pending;
    std::vector<Scheduled> scheduled;
    std::int64_t framesDone = 0;
    vst3_hosting::EditorFrame frame;
    vst3::IPlugView* view = nullptr;
    bool viewAttached = false;
    double hostScale = 0.0;  // the editor's scale the host named; 0 for none
    std::size_t editsTaken = 0;  // of the handler's events, those already reported
};
