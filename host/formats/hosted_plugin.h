// A plug-in of any format as the format-neutral commands (info, render, demo, snapshot, edit)
// drive it: identity, parameters, programs, the host's side of processing, state and the
// editor. Each format has one back end of its own in formats/<format>/ (Vst2Plugin, Lv2Plugin,
// Vst3Plugin, ClapPlugin), created by openPlugin, which picks the back end from what the user
// named.
//
// Parameters are set either normalised (0 to 1, in every format: --param) or in their own
// unit (an LV2 port's value, a VST 3 or CLAP plain value; for VST 2, which has no unit, the
// normalised value again: --value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Vst2HostContext;

// A parameter change the plug-in reported to the host (a user's edit in its editor), valued
// as nativeValue gives it.
struct ReportedChange {
    int index;
    double value;
};

struct EditorSize {
    int width = 0;
    int height = 0;
    bool known() const { return width > 0 && height > 0; }
};

struct ParameterRange {
    double minimum = 0.0;
    double maximum = 1.0;
};

class HostedPlugin {
public:
    virtual ~HostedPlugin() = default;

    // "VST 2", "LV2", "VST 3", "CLAP".
    virtual std::string formatName() const = 0;
    // The path or URI the user named, as given.
    virtual std::string location() const = 0;

    // Identity: the rows info prints after the location, in order ("effect" -> "Veltrana"),
    // and the same facts as JSON members (name -> JSON text), in order. UI thread.
    virtual std::vector<std::pair<std::string, std::string>> identityRows() = 0;
    virtual std::vector<std::pair<std::string, std::string>> identityJson() = 0;

    // Audio channels; UI thread.
    virtual int numInputs() = 0;
    virtual int numOutputs() = 0;

    // Parameters; UI thread.
    virtual int numParameters() = 0;
    virtual std::string parameterName(int index) = 0;
    // A second name a command line may use (an LV2 port's symbol); empty where there is none.
    virtual std::string parameterSymbol(int) { return {}; }
    virtual std::string parameterLabel(int index) = 0;
    virtual std::string parameterDisplay(int index) = 0;
    // The value the format itself stores: normalised for VST 2 and VST 3, the port's value
    // for LV2, the plain value for CLAP.
    virtual double nativeValue(int index) = 0;
    virtual void setNormalised(int index, double value) = 0;
    virtual ParameterRange plainRange(int index) = 0;
    virtual void setPlain(int index, double value) = 0;

    // Programs (factory presets where the format has those); UI thread.
    virtual int numPrograms() = 0;
    virtual int currentProgram() = 0;
    // The name a program list shows.
    virtual std::string programListName(int program) = 0;
    virtual void selectProgram(int program) = 0;

    // The host's side of processing: prepare once (open, rate, largest block), then start,
    // process any number of blocks, stop. accumulate adds to the outputs where the format
    // has that (VST 2's process); elsewhere it is refused by canAccumulate. UI thread, which
    // is the audio thread too in these commands.
    virtual void prepare(double sampleRate, int maxBlockFrames) = 0;
    virtual void startProcessing() = 0;
    virtual void process(float** inputs, float** outputs, int frames, bool accumulate) = 0;
    virtual void stopProcessing() = 0;
    virtual bool canReplace() { return true; }
    // A normalised change at an absolute frame of the rendering (counted from the first
    // processed frame), for formats whose blocks carry changes at sample offsets (VST 3, CLAP);
    // false where the format takes changes only between blocks. UI thread, before processing.
    virtual bool scheduleNormalised(long long /*frame*/, int /*index*/, double /*value*/) { return false; }
    virtual bool canAccumulate() { return false; }

    // The plug-in's whole state as a host saves it into a session, and loading one back (the
    // bytes a host saved, or saveState gave), for formats with a state call (VST 3: the
    // component's state; CLAP: clap.state). Formats without one, and a refused state, are a
    // plug-in problem that says so. UI thread.
    virtual std::vector<std::uint8_t> saveState();
    virtual void loadState(const std::vector<std::uint8_t>& bytes);

    // The editor, through the format's own editor calls, in a window of the host's. After
    // prepare; UI thread, as is everything here.
    //
    // Why this plug-in's editor cannot be opened here ("the plug-in has no editor"), empty
    // when it can.
    virtual std::string editorUnavailable();
    // Tells the editor the scale the host shows it at (1.5 = 150 %, any factor above 0)
    // through the format's own call, before openEditor; its size then follows (editorSize,
    // takeResizeRequest), and later openings keep it. False where the editor takes its scale
    // from the desktop instead: the format has no such call (VST 2), or this plug-in's editor
    // lacks or refused it.
    virtual bool setEditorScale(double /*scale*/) { return false; }
    // The size the editor asks for; unknown when it only knows once open.
    virtual EditorSize editorSize() { return {}; }
    // Opens the editor as a child of parent (an X11 Window id, an HWND). A plug-in problem
    // when the editor will not open.
    virtual void openEditor(void* parent);
    // One round of the host's idle for the open editor: its idle call, its timers and the
    // file descriptors it watches, and whatever it handed over since (changes, sizes).
    virtual void idleEditor() {}
    // A size the editor asked the host to give its window since the last call; unknown when
    // none.
    virtual EditorSize takeResizeRequest() { return {}; }
    virtual void closeEditor() {}
    // The changes the plug-in reported since the last call, in order.
    virtual std::vector<ReportedChange> takeReportedChanges() { return {}; }
};

// Opens what the user named: a VST 2 library (.so, .dll), an LV2 bundle (a folder ending in
// .lv2) or plug-in URI, a VST 3 bundle (.vst3) or a CLAP module (.clap). A name no built-in
// format takes, or a format this build lacks, is a plug-in problem (exit status 2) that says
// which.
std::unique_ptr<HostedPlugin> openPlugin(const std::string& name, Vst2HostContext& host);
