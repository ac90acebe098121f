// An LV2 plug-in hosted through liblilv: found by URI on the LV2 path, or as the plug-in of a
// bundle folder named directly (that bundle alone is read, so a copy installed elsewhere
// cannot stand in for it). Control input ports are its parameters, in port order, valued in
// the port's own unit; factory presets are its programs, applied through lilv as a host's
// preset menu applies them. The host offers the features of host/formats/lv2/lv2_host_features.h,
// the worker among them (its work done between runs, its responses delivered before the next
// run); atom sequence ports get an empty sequence in and room for one out.
#pragma once

#include "host/formats/hosted_plugin.h"

#include <memory>
#include <string>
#include <vector>

class Lv2UiHost;

class Lv2Plugin : public HostedPlugin {
public:
    // Throws a plug-in problem (exit status 2) for a name that names no LV2 plug-in, a plug-in
    // that requires a feature this host lacks or has a port it cannot connect.
    explicit Lv2Plugin(const std::string& name);
    ~Lv2Plugin() override;
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    std::string formatName() const override { return "LV2"; }
    std::string location() const override { return name; }
    std::vector<std::pair<std::string, std::string>> identityRows() override;
    std::vector<std::pair<std::string, std::string>> identityJson() override;

    int numInputs() override;
    int numOutputs() override;

    int numParameters() override;
    std::string parameterName(int index) override;
    std::string parameterSymbol(int index) override;
    std::string parameterLabel(int index) override;
    // The value as the port holds it, with the label of a matching scale point.
    std::string parameterDisplay(int index) override;
    double nativeValue(int index) override;
    // 0 to 1 across the port's range.
    void setNormalised(int index, double value) override;
    ParameterRange plainRange(int index) override;
    void setPlain(int index, double value) override;

    int numPrograms() override;
    // -1 until a preset is selected.
    int currentProgram() override { return selectedPreset; }
    std::string programListName(int program) override;
    void selectProgram(int program) override;

    void prepare(double sampleRate, int maxBlockFrames) override;
    void startProcessing() override;
    void process(float** inputs, float** outputs, int frames, bool accumulate) override;
    void stopProcessing() override;

    // The plug-in's state as lilv saves it (the control ports' values and whatever the
    // plug-in's state extension adds), as Turtle text; loading restores it through lilv.
    // After prepare.
    std::vector<std::uint8_t> saveState() override;
    void loadState(const std::vector<std::uint8_t>& bytes) override;

    // The editor: the plug-in's UI for this platform's windows, loaded from its ui:binary and
    // driven through its LV2UI_Descriptor (host/lv2_ui_host.h); what it writes sets the ports.
    std::string editorUnavailable() override;
    // The ui:scaleFactor option the UI is instantiated with.
    bool setEditorScale(double scale) override;
    EditorSize editorSize() override;
    void openEditor(void* parent) override;
    void idleEditor() override;
    EditorSize takeResizeRequest() override;
    void closeEditor() override;
    std::vector<ReportedChange> takeReportedChanges() override;

    // The port's value by symbol (tests and diagnostics); NaN for an unknown symbol.
    double valueOf(const std::string& symbol) const;

private:
    struct World;
    std::unique_ptr<World> world;
    std::unique_ptr<Lv2UiHost> uiHost;
    std::vector<ReportedChange> reported;
    std::string name;
    int selectedPreset = -1;
};
