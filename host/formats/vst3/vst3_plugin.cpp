/*
 * Drives one VST 3 effect through the host's format-neutral interface, translating parameter
 * indices to IDs and hosting errors to plug-in failures. Changes made by index gather in pending,
 * or in scheduled when they carry a frame, and process hands both to the effect block by block.
 * The controller answers questions about values, texts and ranges. The editor calls share a single
 * view, made on first need and kept until closeEditor.
 */
#include "host/formats/vst3/vst3_plugin.h"

#include "host/formats/plugin_formats.h"
#include "host/support/host_error.h"
#include "host/support/json_writer.h"
#include "vst3/vst3_text.h"

#include <algorithm>
#include <cmath>

namespace {

// A path ending in a slash has an empty filename and stem, which would spoil the binary's name
// built from them. "Gain.vst3/" becomes "Gain.vst3"; a lone "/" is kept.
std::string withoutTrailingSlashes(std::string name)
{
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    return name;
}

}  // namespace

std::unique_ptr<HostedPlugin> openVst3Plugin(const std::string& name, Vst2HostContext&)
{
    return std::make_unique<Vst3Plugin>(name);
}

// The module is opened in the initialiser list because the instance is created from its factory.
// bundlePath keeps the name as given, slashes included, for messages.
Vst3Plugin::Vst3Plugin(const std::string& bundle)
    : bundlePath(bundle), module(Vst3Module::open(withoutTrailingSlashes(bundle)))
{
    try {
        instance = std::make_unique<vst3_hosting::HostedInstance>(module->factory(), "veltrana-host");
    } catch (const vst3_hosting::Vst3HostError& error) {
        failPlugin(bundle + ": " + error.what());
    }
    // May be null when the component offers no unit information; the program methods check for
    // that. The reference is released in the destructor.
    unitInfo = vst3::queryHost<vst3::IUnitInfo>(instance->component());
    programId = instance->programParameter();
}

// The view and the unit interface come from the instance's objects, so they are let go before it.
// The module is a member and outlives this body, so the plug-in's code is still loaded while its
// objects are destroyed.
Vst3Plugin::~Vst3Plugin()
{
    closeEditor();
    if (unitInfo)
        unitInfo->release();
    instance.reset();
}

std::vector<std::pair<std::string, std::string>> Vst3Plugin::identityRows()
{
    const vst3_hosting::ClassDescription& d = instance->description();
    return {
        {"effect", d.name},
        {"vendor", d.vendor.empty() ? vst3_hosting::factoryVendor(module->factory()) : d.vendor},
        {"class ID", d.cidText},
        {"version", d.version},
        {"SDK version", d.sdkVersion},
        {"category", d.category + " (" + d.subCategories + ")"},
        {"controller", instance->singleObject() ? "the component itself" : "a separate class"},
        {"inputs", std::to_string(numInputs())},
        {"outputs", std::to_string(numOutputs())},
        {"parameters", std::to_string(numParameters())},
        {"programs", std::to_string(numPrograms())},
        {"latency", std::to_string(instance->processor()->getLatencySamples()) + " samples"},
    };
}

// The values are finished JSON: strings are quoted by jsonString, numbers and booleans stand bare.
std::vector<std::pair<std::string, std::string>> Vst3Plugin::identityJson()
{
    const vst3_hosting::ClassDescription& d = instance->description();
    return {
        {"effect", jsonString(d.name)},
        {"vendor", jsonString(d.vendor)},
        {"classID", jsonString(d.cidText)},
        {"version", jsonString(d.version)},
        {"sdkVersion", jsonString(d.sdkVersion)},
        {"category", jsonString(d.category)},
        {"subCategories", jsonString(d.subCategories)},
        {"singleComponent", instance->singleObject() ? "true" : "false"},
        {"numInputs", std::to_string(numInputs())},
        {"numOutputs", std::to_string(numOutputs())},
        {"numParams", std::to_string(numParameters())},
        {"numPrograms", std::to_string(numPrograms())},
        {"latency", std::to_string(instance->processor()->getLatencySamples())},
    };
}

vst3::ParamID Vst3Plugin::idOf(int index) { return instance->parameterInfo(index).id; }

std::string Vst3Plugin::parameterName(int index) { return vst3::fromUtf16(instance->parameterInfo(index).title); }
std::string Vst3Plugin::parameterLabel(int index) { return vst3::fromUtf16(instance->parameterInfo(index).units); }

// The text is that of the controller's current value, so it follows changes made through this
// class before any block is processed.
std::string Vst3Plugin::parameterDisplay(int index)
{
    const vst3::ParamID id = idOf(index);
    return instance->parameterText(id, instance->controller()->getParamNormalized(id));
}

double Vst3Plugin::nativeValue(int index) { return instance->controller()->getParamNormalized(idOf(index)); }

void Vst3Plugin::setNormalised(int index, double value) { instance->setParameter(idOf(index), value, pending); }

// The plain values at the two ends of the normalised range, 0 and 1, as the controller converts
// them.
ParameterRange Vst3Plugin::plainRange(int index)
{
    const vst3::ParamID id = idOf(index);
    return {instance->controller()->normalizedParamToPlain(id, 0.0),
            instance->controller()->normalizedParamToPlain(id, 1.0)};
}

// Goes through setNormalised, so a plain value is queued for the next block like any other change.
void Vst3Plugin::setPlain(int index, double value)
{
    const vst3::ParamID id = idOf(index);
    setNormalised(index, instance->controller()->plainParamToNormalized(id, value));
}

// Only the first program list counts. No unit interface, no list or a failed query all give 0,
// which the callers take as having no programs.
int Vst3Plugin::numPrograms()
{
    vst3::ProgramListInfo list{};
    if (!unitInfo || unitInfo->getProgramListCount() < 1 || unitInfo->getProgramListInfo(0, &list) != vst3::kResultOk)
        return 0;
    return list.programCount;
}

int Vst3Plugin::currentProgram()
{
    const int count = numPrograms();
    if (programId == vst3::kNoParamId || count < 1)
        return 0;
    const double v = instance->controller()->getParamNormalized(programId);
    // Splits 0..1 into count equal steps. With 5 programs 0.5 gives floor(2.5) = 2, and 1.0 gives
    // 5, which min brings back to the last index, 4.
    return std::min(count - 1, static_cast<int>(std::floor(v * count)));
}

std::string Vst3Plugin::programListName(int program)
{
    vst3::ProgramListInfo list{};
    vst3::String128 name{};
    if (!unitInfo || unitInfo->getProgramListInfo(0, &list) != vst3::kResultOk ||
        unitInfo->getProgramName(list.id, program, name) != vst3::kResultOk)
        return {};
    return vst3::fromUtf16(name);
}

void Vst3Plugin::selectProgram(int program)
{
    const int count = numPrograms();
    if (programId == vst3::kNoParamId || count < 1)
        failUsage(bundlePath + ": the plug-in has no program-change parameter");
    // Spreads the programs evenly from 0 to 1: the third of 5 (index 2) is sent as 2/4 = 0.5,
    // which currentProgram reads back as 2. A single program is sent as 0, avoiding a division by
    // zero. The index is not range-checked here.
    instance->setParameter(programId, count > 1 ? static_cast<double>(program) / (count - 1) : 0.0, pending);
}

void Vst3Plugin::prepare(double sampleRate, int maxBlockFrames)
{
    try {
        instance->setup(sampleRate, maxBlockFrames);
    } catch (const vst3_hosting::Vst3HostError& error) {
        failPlugin(bundlePath + ": " + error.what());
    }
}

void Vst3Plugin::startProcessing()
{
    try {
        instance->start();
    } catch (const vst3_hosting::Vst3HostError& error) {
        failPlugin(bundlePath + ": " + error.what());
    }
}

void Vst3Plugin::stopProcessing() { instance->stop(); }

bool Vst3Plugin::scheduleNormalised(long long frame, int index, double value)
{
    scheduled.push_back({frame, idOf(index), value});
    // process takes due changes from the front, so the list must stay ordered by frame. The stable
    // sort keeps changes at the same frame in the order they were scheduled.
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.frame < b.frame; });
    return true;
}

// The pending changes at offset 0 and the scheduled ones due in this block at their offsets.
void Vst3Plugin::process(float** inputs, float** outputs, int frames, bool)
{
    auto due = scheduled.begin();
    while (due != scheduled.end() && due->frame < framesDone + frames) {
        // With 512 frames done and a block of 512, a change at frame 700 gets offset 188, while
        // one at 1024 waits for the next block. A change whose frame has already passed lands at
        // offset 0.
        const auto offset = static_cast<vst3::int32>(std::max<std::int64_t>(0, due->frame - framesDone));
        pending.add(due->id, offset, due->value);
        // The queue only reaches the processor; the controller keeps its own value and must be
        // told, or nativeValue and parameterDisplay would show the old one.
        instance->controller()->setParamNormalized(due->id, due->value);
        ++due;
    }
    scheduled.erase(scheduled.begin(), due);
    if (instance->process(inputs, outputs, frames, &pending) != vst3::kResultOk)
        failPlugin(bundlePath + ": process failed");
    pending.clear();
    // Neither prepare nor startProcessing resets this count, so scheduled frames are measured from
    // the first block this object processed.
    framesDone += frames;
}

std::vector<std::uint8_t> Vst3Plugin::saveState()
{
    try {
        return instance->saveComponentState();
    } catch (const vst3_hosting::Vst3HostError& error) {
        failPlugin(bundlePath + ": " + error.what());
    }
}

void Vst3Plugin::loadState(const std::vector<std::uint8_t>& bytes)
{
    // The component takes the state first; if it refuses, the controller is not touched.
    if (instance->loadComponentState(bytes) != vst3::kResultOk ||
        instance->syncControllerFromState(bytes) != vst3::kResultOk)
        failPlugin(bundlePath + ": the plug-in refused the state (" + std::to_string(bytes.size()) + " bytes)");
}

namespace {

#if defined(_WIN32)
constexpr const char* kViewPlatform = vst3::kPlatformTypeHWND;
#else
constexpr const char* kViewPlatform = vst3::kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace

// Besides answering, this creates the view, which stays for openEditor and the size calls until
// closeEditor. A new view is given a scale set earlier; whether it takes it does not affect the
// answer. An empty string means the editor can be opened.
std::string Vst3Plugin::editorUnavailable()
{
    if (!view) {
        view = instance->controller()->createView(vst3::kEditorViewType);
        if (view && hostScale > 0.0)
            giveViewScale();
    }
    if (!view)
        return "the plug-in has no editor (its controller's createView gives none)";
    if (view->isPlatformTypeSupported(kViewPlatform) != vst3::kResultTrue)
        return std::string("the plug-in's editor does not take a ") + kViewPlatform + " parent";
    return {};
}

bool Vst3Plugin::setEditorScale(double scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.0) || !editorUnavailable().empty())
        return false;
    hostScale = scale;
    return giveViewScale();
}

bool Vst3Plugin::giveViewScale()
{
    auto* scaling = vst3::queryHost<vst3::IPlugViewContentScaleSupport>(view);
    if (!scaling)
        return false;
    const bool taken = scaling->setContentScaleFactor(static_cast<float>(hostScale)) == vst3::kResultOk;
    // The query added a reference, which is dropped whatever the view answered.
    scaling->release();
    return taken;
}

EditorSize Vst3Plugin::editorSize()
{
    vst3::ViewRect rect{};
    // An empty or inverted rectangle counts as no size and gives the default EditorSize.
    if (!view || view->getSize(&rect) != vst3::kResultOk || rect.right <= rect.left || rect.bottom <= rect.top)
        return {};
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void Vst3Plugin::openEditor(void* parent)
{
    if (const std::string why = editorUnavailable(); !why.empty())
        failPlugin(bundlePath + ": " + why);
    // The frame is set before attaching so that the view can already ask for a resize or the run
    // loop while it attaches.
    view->setFrame(&frame);
    if (view->attached(parent, kViewPlatform) != vst3::kResultOk)
        failPlugin(bundlePath + ": the plug-in's editor refused the host's window (IPlugView attached)");
    viewAttached = true;
    // Edits recorded up to this point are skipped; takeReportedChanges starts with those made
    // after the opening.
    editsTaken = instance->handler().events.size();
}

EditorSize Vst3Plugin::takeResizeRequest()
{
    const auto [width, height] = frame.takeAskedSize();
    return {width, height};
}

void Vst3Plugin::closeEditor()
{
    if (!view)
        return;
    // A view may exist only because its availability was asked; removed is called just for one
    // that was attached. The frame is cleared before the release, and a second call finds no view
    // and does nothing.
    if (viewAttached)
        view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    viewAttached = false;
}

std::vector<ReportedChange> Vst3Plugin::takeReportedChanges()
{
    const auto& events = instance->handler().events;
    std::vector<ReportedChange> changes;
    // editsTaken is a position in the handler's growing event list, so each event is looked at
    // once across calls. Only perform events carry a value to report, and an ID that matches no
    // parameter is dropped.
    for (; editsTaken < events.size(); ++editsTaken) {
        const vst3_hosting::EditEvent& event = events[editsTaken];
        if (event.kind != vst3_hosting::EditEvent::Kind::perform)
            continue;
        for (int i = 0; i < numParameters(); ++i)
            if (idOf(i) == event.id)
                changes.push_back({i, event.value});
    }
    return changes;
}
