// One VST 3 plug-in instance as a host drives it through the binary interface: the class is
// created from a module's factory, initialised, given its controller (the component itself
// when it answers IEditController, else the class its component names), connected to a
// handler, synchronised from the component's state, set up for stereo and processed. The
// sequence and its teardown are those hosts perform (Ardour's, where hosts differ: the
// single object is initialised and terminated twice).
//
// UI thread for everything; process() is the audio thread's in a real host, and the caller's
// here.
#pragma once

#include "host/formats/vst3/hosting/host_objects.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vst3_hosting {

class Vst3HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ClassDescription {
    std::string name;
    std::string category;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::string cidText;  // the four words in hex, as every platform writes it
    std::uint32_t classFlags = 0;
};

// The factory's description of the first "Audio Module Class"; throws when there is none.
ClassDescription describeEffectClass(IPluginFactory* factory, int& classIndex, TUID cid);
std::string factoryVendor(IPluginFactory* factory);

class HostedInstance {
public:
    // Creates and initialises the first effect class of factory (borrowed: the caller keeps
    // the module loaded and its reference). Throws Vst3HostError saying what failed.
    explicit HostedInstance(IPluginFactory* factory, const std::string& hostName = "veltrana-host");
    ~HostedInstance();
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    const ClassDescription& description() const { return classDescription; }
    bool singleObject() const { return controllerIsComponent; }
    IComponent* component() const { return componentPointer; }
    IAudioProcessor* processor() const { return processorPointer; }
    IEditController* controller() const { return controllerPointer; }
    ComponentHandler& handler() { return editHandler; }

    // Audio buses (channel counts of the main ones) after the stereo request.
    int inputChannels() const { return channelsIn; }
    int outputChannels() const { return channelsOut; }

    // Parameters through the controller.
    int parameterCount();
    ParameterInfo parameterInfo(int index);
    std::string parameterText(ParamID id, ParamValue normalised);
    // The index of the parameter with that ID or that title (case-insensitive), or -1.
    int findParameter(const std::string& idOrTitle);
    // The ID of the parameter flagged as the program selector, or kNoParamId.
    ParamID programParameter();

    // Processing: setupProcessing (inactive), then setActive and setProcessing.
    void setup(double sampleRate, int maxBlockFrames, int32 processMode = kRealtime);
    void start();
    void stop();
    bool running() const { return active; }
    // frames stereo frames (0 for a flush: changes only, no buses). The outputs may be the
    // inputs. Returns process()'s result.
    tresult process(const float* const* inputs, float* const* outputs, int frames, ParameterChanges* changes);

    // What the last process() call told the host (its output parameter changes): the last
    // value of each parameter it named.
    std::vector<std::pair<ParamID, ParamValue>> announcedChanges() const { return outputChanges.lastValues(); }
    // A change as a host makes it: the controller is told (setParamNormalized) and the
    // change is queued for the next process() at offset 0 (so that it reaches the sound).
    void setParameter(ParamID id, ParamValue normalised, ParameterChanges& queue);

    // The component's state as a host saves it (at position `at` of a fresh stream), and the
    // load a host performs: component setState, controller setComponentState, controller
    // setState (of the controller's chunk). Each returns the plug-in's result.
    std::vector<std::uint8_t> saveComponentState();
    std::vector<std::uint8_t> saveControllerState();
    tresult loadComponentState(const std::vector<std::uint8_t>& bytes);
    tresult syncControllerFromState(const std::vector<std::uint8_t>& bytes);

private:
    void teardown();

    HostApplication application;
    ComponentHandler editHandler;
    // The output list every process() call gets, made at setup with room for a point per
    // parameter and block, as a real-time host keeps it.
    ParameterChanges outputChanges;
    ClassDescription classDescription;
    IPluginFactory3* factoryWithContext = nullptr;
    IComponent* componentPointer = nullptr;
    IAudioProcessor* processorPointer = nullptr;
    IEditController* controllerPointer = nullptr;
    bool controllerIsComponent = false;
    bool controllerInitialized = false;
    bool componentInitialized = false;
    bool active = false;
    int channelsIn = 0;
    int channelsOut = 0;
};

}  // namespace vst3_hosting
