// The CLAP back end of the format-neutral commands: a .clap module, its first plug-in driven
// by our host sequence (clap_instance.h), parameters in the order the plug-in lists them,
// valued in their plain unit. A normalised setting (--param, --at) is placed across the
// parameter's range, min + v (max - min), as hosts' generic 0-to-1 controls do; stepped
// parameters are left to the plug-in to round (so a format whose own mapping rounds
// otherwise, as VST 2's Coarse rounds down, can differ there). Settings made before processing reach the
// plug-in through params.flush (as hosts flush before start_processing); changes during
// processing go into the next block at time 0, scheduled ones at their frame's offset.
// CLAP has no program list: the plug-in has no programs here.
#pragma once

#include "host/formats/clap/clap_instance.h"
#include "host/formats/clap/clap_module.h"
#include "host/formats/hosted_plugin.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ClapPlugin final : public HostedPlugin {
public:
    explicit ClapPlugin(const std::string& path);
    ~ClapPlugin() override;

    std::string formatName() const override { return "CLAP"; }
    std::string location() const override { return filePath; }
    std::vector<std::pair<std::string, std::string>> identityRows() override;
    std::vector<std::pair<std::string, std::string>> identityJson() override;

    int numInputs() override { return instance->inputChannels(); }
    int numOutputs() override { return instance->outputChannels(); }

    int numParameters() override { return static_cast<int>(infos.size()); }
    std::string parameterName(int index) override;
    // The group path the plug-in gives ("" for none): CLAP has no unit labels.
    std::string parameterLabel(int index) override;
    std::string parameterDisplay(int index) override;
    // The plain value.
    double nativeValue(int index) override;
    void setNormalised(int index, double value) override;
    ParameterRange plainRange(int index) override;
    void setPlain(int index, double value) override;

    int numPrograms() override { return 0; }
    int currentProgram() override { return -1; }
    std::string programListName(int) override { return {}; }
    void selectProgram(int program) override;

    void prepare(double sampleRate, int maxBlockFrames) override;
    void startProcessing() override;
    void process(float** inputs, float** outputs, int frames, bool accumulate) override;
    void stopProcessing() override;
    bool scheduleNormalised(long long frame, int index, double value) override;
    // clap.state, with the pending settings applied first.
    std::vector<std::uint8_t> saveState() override;
    void loadState(const std::vector<std::uint8_t>& bytes) override;

    // The editor through clap.gui (embedded, the platform's window API), served by the host's
    // timers and file descriptors in idleEditor; the edits arrive through the flush the
    // plug-in asks for.
    std::string editorUnavailable() override;
    // clap.gui set_scale, on the created editor; an editor created for a later opening is
    // told it too.
    bool setEditorScale(double scale) override;
    EditorSize editorSize() override;
    void openEditor(void* parent) override;
    void idleEditor() override;
    EditorSize takeResizeRequest() override;
    void closeEditor() override;
    std::vector<ReportedChange> takeReportedChanges() override;

    clap_hosting::ClapInstance& hosted() { return *instance; }

private:
    struct Scheduled {
        std::int64_t frame;
        clap_id id;
        double value;
    };

    const clap_param_info& info(int index) const;
    const clap_plugin_gui* gui() const;
    void createEditor();
    bool giveEditorScale();
    void fireDueTimers();
    void serveDescriptors();
    void collectReportedChanges();
    double plainOf(int index, double normalised) const;
    // Hands pending settings to the plug-in through flush, when not processing; also when the
    // plug-in asked for a flush.
    void flushPending();

    std::string filePath;
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<clap_hosting::ClapInstance> instance;
    std::vector<clap_param_info> infos;
    clap_hosting::InputEvents pending;
    clap_hosting::InputEvents blockEvents;
    std::vector<Scheduled> scheduled;
    std::int64_t framesDone = 0;
    bool editorCreated = false;
    double hostScale = 0.0;  // the editor's scale the host named; 0 for none
    // When each registered timer last fired (the editor's idle serves them).
    std::map<clap_id, std::chrono::steady_clock::time_point> timerFired;
    std::vector<ReportedChange> reported;
};
