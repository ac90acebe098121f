/*
 * Takes a plug-in factory to a running stereo processor and back down again. The constructor picks
 * the first audio effect class, creates and initialises component and controller, feeds the
 * component's state to the controller and reads back the channel counts; a checked step that fails
 * throws Vst3HostError. Callers then go through setup, start, process and stop, with the active
 * flag telling which side of start they are on. Parameter edits travel twice, to the controller
 * directly and as queued points into process(), whose output points land in outputChanges. States
 * pass as byte vectors through short-lived MemoryStreams.
 */
#include "host/formats/vst3/hosting/hosted_instance.h"

#include "vst3/vst3_text.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace vst3_hosting {

namespace {

// strnlen stops at the field's size, so a field filled to its last byte without a terminator is
// still read within bounds.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The four words of an ID from this platform's bytes, in hex.
std::string cidText(const char* bytes)
{
    // Goes through unsigned char first: a plain char of 0x80 or more may be negative and would
    // sign-extend, setting the upper bits of the word it is OR-ed into.
    const auto b = [bytes](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
#if defined(_WIN32)
    // Windows stores the first eight bytes in COM GUID order: one little-endian 32-bit word, then
    // two little-endian 16-bit ones. Bytes 78 56 34 12 give 12345678, and 01 02 03 04 after them
    // give 02010403. The last eight bytes are in reading order on both platforms.
    const std::uint32_t l1 = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    const std::uint32_t l2 = b(5) << 24 | b(4) << 16 | b(7) << 8 | b(6);
#else
    const std::uint32_t l1 = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    const std::uint32_t l2 = b(4) << 24 | b(5) << 16 | b(6) << 8 | b(7);
#endif
    const std::uint32_t l3 = b(8) << 24 | b(9) << 16 | b(10) << 8 | b(11);
    const std::uint32_t l4 = b(12) << 24 | b(13) << 16 | b(14) << 8 | b(15);
    // Four words of eight hex digits make 32 characters, plus the terminator.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", l1, l2, l3, l4);
    return text;
}

std::string lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, hence the cast for bytes of UTF-8
    // text above 0x7F.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

[[noreturn]] void fail(const std::string& message) { throw Vst3HostError(message); }

}  // namespace

std::string factoryVendor(IPluginFactory* factory)
{
    PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) != kResultOk)
        fail("the factory gives no factory info");
    return fieldText(info.vendor, sizeof info.vendor);
}

// Walks the classes in factory order and stops at the first effect class. classIndex and cid are
// written only for that class; when none is found the call throws and leaves both as they were.
ClassDescription describeEffectClass(IPluginFactory* factory, int& classIndex, TUID cid)
{
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info{};
        // A class whose info cannot be read is passed over, so one bad entry does not hide a later
        // effect class.
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        if (fieldText(info.category, sizeof info.category) != kVstAudioEffectClass)
            continue;
        ClassDescription d;
        d.name = fieldText(info.name, sizeof info.name);
        d.category = fieldText(info.category, sizeof info.category);
        d.cidText = cidText(info.cid);
        std::memcpy(cid, info.cid, 16);
        // The fields below exist only in the second factory interface. With an older factory, or
        // when getClassInfo2 fails, they stay empty and classFlags stays 0.
        if (auto* v2 = queryHost<IPluginFactory2>(factory)) {
            PClassInfo2 info2{};
            if (v2->getClassInfo2(i, &info2) == kResultOk) {
                d.subCategories = fieldText(info2.subCategories, sizeof info2.subCategories);
                d.vendor = fieldText(info2.vendor, sizeof info2.vendor);
                d.version = fieldText(info2.version, sizeof info2.version);
                d.sdkVersion = fieldText(info2.sdkVersion, sizeof info2.sdkVersion);
                d.classFlags = info2.classFlags;
            }
            v2->release();
        }
        classIndex = i;
        return d;
    }
    fail("the factory lists no \"Audio Module Class\"");
}

HostedInstance::HostedInstance(IPluginFactory* factory, const std::string& hostName) : application(hostName)
{
    if (!factory)
        fail("no factory");
    TUID cid{};
    int classIndex = 0;
    classDescription = describeEffectClass(factory, classIndex, cid);
    // The factory keeps the context it is given: it gets ours back at teardown.
    factoryWithContext = queryHost<IPluginFactory3>(factory);
    if (factoryWithContext)
        factoryWithContext->setHostContext(&application);

    void* obj = nullptr;
    if (factory->createInstance(cid, IComponent::iid.data(), &obj) != kResultOk || !obj)
        fail("the factory creates no IComponent of class " + classDescription.name);
    componentPointer = static_cast<IComponent*>(obj);
    // A constructor that throws never runs its own destructor, so from here on the catch block has
    // to undo whatever was reached. The null pointers and false flags set in the class tell
    // teardown which steps that was.
    try {
        if (componentPointer->initialize(&application) != kResultOk)
            fail("the component's initialize failed");
        // Set only after success: a component whose initialize failed is released by teardown but
        // not terminated.
        componentInitialized = true;

        // The controller pointer carries a reference of its own even when it is the same object as
        // the component, so teardown releases both.
        controllerPointer = queryHost<IEditController>(componentPointer);
        controllerIsComponent = controllerPointer != nullptr;
        if (!controllerPointer) {
            TUID controllerCid{};
            if (componentPointer->getControllerClassId(controllerCid) != kResultOk)
                fail("the component is no controller and names none");
            void* made = nullptr;
            if (factory->createInstance(controllerCid, IEditController::iid.data(), &made) != kResultOk || !made)
                fail("the factory creates no controller of the class the component names");
            controllerPointer = static_cast<IEditController*>(made);
        }
        // Hosts initialise the controller even when it is the component itself.
        controllerPointer->initialize(&application);
        controllerInitialized = true;
        if (controllerPointer->setComponentHandler(&editHandler) != kResultOk)
            fail("the controller refused the component handler");

        processorPointer = queryHost<IAudioProcessor>(componentPointer);
        if (!processorPointer)
            fail("the component is no IAudioProcessor");

        // A host connects the two sides when both answer IConnectionPoint; a single object
        // must not (it would be connected to itself).
        if (controllerIsComponent) {
            if (auto* point = queryHost<IConnectionPoint>(componentPointer)) {
                point->release();
                fail("the single component answers IConnectionPoint: hosts would connect it to itself");
            }
        }

        // The controller learns the component's values from its state.
        const std::vector<std::uint8_t> state = saveComponentState();
        if (syncControllerFromState(state) != kResultOk)
            fail("the controller refuses the component's own state");

        if (componentPointer->getBusCount(kAudio, kInput) < 1 || componentPointer->getBusCount(kAudio, kOutput) < 1)
            fail("the component has no audio input or output bus");
        BusInfo bus{};
        for (int32 dir : {kInput, kOutput}) {
            if (componentPointer->getBusInfo(kAudio, dir, 0, &bus) != kResultOk)
                fail("getBusInfo failed");
            componentPointer->activateBus(kAudio, dir, 0, 1);
        }
        // The answer to the stereo request is not checked. What counts is the arrangement the
        // processor reports afterwards, which has one bit per speaker: stereo has two bits set, so
        // popcount gives 2 channels, and mono gives 1.
        SpeakerArrangement in = kArrStereo, out = kArrStereo;
        processorPointer->setBusArrangements(&in, 1, &out, 1);
        SpeakerArrangement arrangement = 0;
        processorPointer->getBusArrangement(kInput, 0, &arrangement);
        channelsIn = std::popcount(arrangement);
        processorPointer->getBusArrangement(kOutput, 0, &arrangement);
        channelsOut = std::popcount(arrangement);
        if (processorPointer->canProcessSampleSize(kSample32) != kResultTrue)
            fail("the processor cannot process 32-bit samples");
    } catch (...) {
        teardown();
        throw;
    }
}

HostedInstance::~HostedInstance() { teardown(); }

// Undoes the constructor, and runs from its catch block as well as from the destructor. Processing
// stops first, then the controller lets go of the edit handler and is terminated before the
// component. Each pointer is nulled once released, so a second call finds nothing to do.
void HostedInstance::teardown()
{
    if (active)
        stop();
    if (controllerPointer) {
        controllerPointer->setComponentHandler(nullptr);
        if (controllerInitialized)
            controllerPointer->terminate();
        controllerPointer->release();
        controllerPointer = nullptr;
    }
    if (processorPointer) {
        processorPointer->release();
        processorPointer = nullptr;
    }
    if (componentPointer) {
        if (componentInitialized)
            componentPointer->terminate();
        componentPointer->release();
        componentPointer = nullptr;
    }
    if (factoryWithContext) {
        // The application object is a member and dies with this instance, while the factory lives
        // on with its owner, so the factory must not keep the pointer.
        factoryWithContext->setHostContext(nullptr);
        factoryWithContext->release();
        factoryWithContext = nullptr;
    }
}

int HostedInstance::parameterCount() { return controllerPointer->getParameterCount(); }

ParameterInfo HostedInstance::parameterInfo(int index)
{
    ParameterInfo info{};
    if (controllerPointer->getParameterInfo(index, &info) != kResultOk)
        fail("getParameterInfo(" + std::to_string(index) + ") failed");
    return info;
}

std::string HostedInstance::parameterText(ParamID id, ParamValue normalised)
{
    String128 text{};
    // A value the controller cannot format gives an empty string, not an exception, unlike
    // parameterInfo.
    if (controllerPointer->getParamStringByValue(id, normalised, text) != kResultOk)
        return {};
    return fromUtf16(text);
}

int HostedInstance::findParameter(const std::string& idOrTitle)
{
    const int count = parameterCount();
    for (int i = 0; i < count; ++i) {
        const ParameterInfo info = parameterInfo(i);
        // The first match in index order wins, whether by title or by ID: "12" finds a parameter
        // titled 12 at index 0 before one with ID 12 at index 5. IDs are compared as decimal text,
        // so "012" does not match ID 12.
        if (lower(fromUtf16(info.title)) == lower(idOrTitle) || std::to_string(info.id) == idOrTitle)
            return i;
    }
    return -1;
}

ParamID HostedInstance::programParameter()
{
    const int count = parameterCount();
    for (int i = 0; i < count; ++i) {
        const ParameterInfo info = parameterInfo(i);
        if (info.flags & ParameterInfo::kIsProgramChange)
            return info.id;
    }
    return kNoParamId;
}

// Stops a running instance first, because setupProcessing is only allowed while inactive, and does
// not restart it: the caller must call start() again.
void HostedInstance::setup(double sampleRate, int maxBlockFrames, int32 processMode)
{
    if (active)
        stop();
    ProcessSetup setup{processMode, kSample32, maxBlockFrames, sampleRate};
    if (processorPointer->setupProcessing(&setup) != kResultOk)
        fail("setupProcessing failed");
    // The queues are built by the first setup and kept by later ones. Each has room for 4 points,
    // so a plug-in can report up to four per parameter and block without an allocation.
    if (outputChanges.empty()) {
        std::vector<ParamID> ids;
        for (int i = 0; i < parameterCount(); ++i)
            ids.push_back(parameterInfo(i).id);
        outputChanges.prepare(ids, 4);
    }
}

void HostedInstance::start()
{
    if (active)
        return;
    // Activation comes before setProcessing, and stop() undoes the two in reverse order.
    if (componentPointer->setActive(1) != kResultOk)
        fail("setActive(true) failed");
    const tresult processing = processorPointer->setProcessing(1);
    // kNotImplemented is accepted, since a processor may have nothing to do in setProcessing.
    if (processing != kResultOk && processing != kNotImplemented)
        fail("setProcessing(true) failed");
    active = true;
}

void HostedInstance::stop()
{
    if (!active)
        return;
    processorPointer->setProcessing(0);
    componentPointer->setActive(0);
    active = false;
}

tresult HostedInstance::process(const float* const* inputs, float* const* outputs, int frames,
                                ParameterChanges* changes)
{
    // The bus structure takes non-const channel pointers, hence the cast. Null inputs or outputs,
    // as a flush may pass, become null channels instead of being dereferenced.
    float* in[2] = {const_cast<float*>(inputs ? inputs[0] : nullptr), const_cast<float*>(inputs ? inputs[1] : nullptr)};
    float* out[2] = {outputs ? outputs[0] : nullptr, outputs ? outputs[1] : nullptr};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = out;
    // Drops the previous block's points but keeps the queues, so announcedChanges() reports this
    // call alone.
    outputChanges.clearPoints();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = frames > 0 ? 1 : 0;
    data.numOutputs = frames > 0 ? 1 : 0;
    data.inputs = frames > 0 ? &inBus : nullptr;
    data.outputs = frames > 0 ? &outBus : nullptr;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = &outputChanges;
    return processorPointer->process(&data);
}

void HostedInstance::setParameter(ParamID id, ParamValue normalised, ParameterChanges& queue)
{
    // This call reaches only the controller; the processor hears of the value when the caller
    // hands the same queue to process().
    controllerPointer->setParamNormalized(id, normalised);
    queue.add(id, 0, normalised);
}

std::vector<std::uint8_t> HostedInstance::saveComponentState()
{
    MemoryStream stream;
    if (componentPointer->getState(&stream) != kResultOk)
        fail("the component's getState failed");
    return stream.data();
}

std::vector<std::uint8_t> HostedInstance::saveControllerState()
{
    MemoryStream stream;
    if (controllerPointer->getState(&stream) != kResultOk)
        fail("the controller's getState failed");
    return stream.data();
}

// Restores the component alone. The controller keeps its old values until the same bytes go
// through syncControllerFromState().
tresult HostedInstance::loadComponentState(const std::vector<std::uint8_t>& bytes)
{
    MemoryStream stream(bytes);
    return componentPointer->setState(&stream);
}

tresult HostedInstance::syncControllerFromState(const std::vector<std::uint8_t>& bytes)
{
    MemoryStream stream(bytes);
    return controllerPointer->setComponentState(&stream);
}

}  // namespace vst3_hosting
