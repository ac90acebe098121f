// The module as a host meets it: its exports, the factory's descriptions, creation, and the
// interfaces the one object answers.
#include "vst3_fixture.h"

#include "vst3/vst3_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vst3_test {
namespace {

TEST(Vst3Module, ExportsTheLinuxEntryPointsAndNoVst2Entry)
{
    // Hosts find these by their exact unmangled names, so each must be exported with C linkage.
    for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(Module::shared().symbol(name), nullptr) << name;
    // InitDll is the entry name of VST3 modules on Windows, so it has no place in a Linux module
    // either.
    for (const char* name : {"VSTPluginMain", "main", "InitDll"})
        EXPECT_EQ(Module::shared().symbol(name), nullptr) << name;
}

TEST(Vst3Module, FactoryDescribesOneEffectClass)
{
    IPluginFactory* factory = Module::shared().factory();
    EXPECT_EQ(factoryVendor(factory), "Kelvaro");
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    // Compared as a whole and not masked, so any additional factory flag fails too.
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 1);

    // Starts at a value no class can have, so the 0 expected below must have been written by the
    // search.
    int index = -1;
    TUID cid{};
    const ClassDescription d = describeEffectClass(factory, index, cid);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(d.name, "Veltrana");
    EXPECT_EQ(d.category, "Audio Module Class");
    EXPECT_EQ(d.subCategories, "Fx|Pitch Shift");
    EXPECT_EQ(d.vendor, "Kelvaro");
    // Hosts store the class ID in projects to find the plug-in again; a changed ID would leave
    // saved projects without it.
    EXPECT_EQ(d.cidText, "56745261565354334B656C7661726F31");
    EXPECT_EQ(d.classFlags, 0u) << "one object for both sides: not distributable";

    // The query hands out a reference of its own, given back by the release at the end of the
    // test.
    auto* v3 = queryHost<IPluginFactory3>(factory);
    ASSERT_NE(v3, nullptr);
    PClassInfoW wide{};
    ASSERT_EQ(v3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(fromUtf16(wide.name, 64), "Veltrana");
    // The wide description must name the same class as the one found above, byte for byte.
    EXPECT_EQ(std::memcmp(wide.cid, cid, 16), 0);
    // With one class, index 1 is the first invalid one.
    EXPECT_EQ(v3->getClassInfoUnicode(1, &wide), kInvalidArgument);
    v3->release();
}

TEST(Vst3Module, CreatesOnlyItsOwnClassAndInterfaces)
{
    IPluginFactory* factory = Module::shared().factory();
    TUID cid{};
    int index = 0;
    describeEffectClass(factory, index, cid);
    // A non-null start value shows that a refused creation clears the caller's pointer rather than
    // leaving it as it was.
    void* obj = reinterpret_cast<void*>(1);
    TUID other{};
    EXPECT_EQ(factory->createInstance(other, IComponent::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The class is right this time but the interface is not one the factory hands out: a view
    // comes from the controller's createView.
    EXPECT_EQ(factory->createInstance(cid, IPlugView::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// By the COM identity rule, asking any interface of an object for FUnknown must give the same
// address. Component and controller each bring their own FUnknown base, so returning whichever
// base was asked would break that.
TEST(Vst3Module, OneObjectAnswersBothSidesWithOneIdentity)
{
    auto instance = makeInstance();
    EXPECT_TRUE(instance->singleObject());
    IComponent* component = instance->component();
    FUnknown* viaComponent = queryHost<FUnknown>(component);
    FUnknown* viaController = queryHost<FUnknown>(instance->controller());
    EXPECT_EQ(viaComponent, viaController);
    viaComponent->release();
    viaController->release();
    for (const Uid& iid : {IAudioProcessor::iid, IEditController2::iid, IUnitInfo::iid,
                           IProcessContextRequirements::iid, IPluginBase::iid}) {
        // FUnknown's three methods lead every interface's vtable, so whatever interface comes back
        // can be released through this pointer.
        FUnknown* answered = nullptr;
        EXPECT_EQ(component->queryInterface(iid.data(), reinterpret_cast<void**>(&answered)), kResultOk);
        ASSERT_NE(answered, nullptr);
        answered->release();
    }
    void* refused = reinterpret_cast<void*>(1);
    // Connection points carry messages between a separate component and controller; a single
    // object must refuse the interface and null the pointer.
    EXPECT_EQ(component->queryInterface(IConnectionPoint::iid.data(), &refused), kNoInterface);
    EXPECT_EQ(refused, nullptr);
}

TEST(Vst3Module, StereoOnlyAndThirtyTwoBitSamples)
{
    auto instance = makeInstance();
    EXPECT_EQ(instance->inputChannels(), 2);
    EXPECT_EQ(instance->outputChannels(), 2);
    IAudioProcessor* processor = instance->processor();
    struct Case {
        SpeakerArrangement in, out;
        int32 ins, outs;
        tresult expected;
    };
    // The last case has the right arrangement but no input bus, so the bus counts must be checked
    // as well as the speakers.
    for (const Case& c : {Case{kArrStereo, kArrStereo, 1, 1, kResultTrue}, Case{kArrMono, kArrMono, 1, 1, kResultFalse},
                          Case{kArrMono, kArrStereo, 1, 1, kResultFalse}, Case{kArrStereo, kArrStereo, 0, 1, kResultFalse}}) {
        // The call takes pointers to modifiable arrangements, so each case is copied first.
        SpeakerArrangement in = c.in, out = c.out;
        EXPECT_EQ(processor->setBusArrangements(&in, c.ins, &out, c.outs), c.expected);
        SpeakerArrangement now = 0;
        ASSERT_EQ(processor->getBusArrangement(kInput, 0, &now), kResultOk);
        // A refused proposal must leave the bus as it was: after mono is turned down, the input
        // still reports stereo.
        EXPECT_EQ(now, kArrStereo);
    }
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(instance->component()->getBusCount(kEvent, kInput), 0);
}

// Hosts call initialize and terminate twice on the single object, activate without setup,
// and activate twice.
TEST(Vst3Module, LifecycleCallsAreIdempotent)
{
    auto instance = makeInstance();
    IComponent* component = instance->component();
    // Repeating the call with a null host context must still succeed.
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_EQ(component->setActive(1), kResultOk);
    EXPECT_EQ(component->setActive(1), kResultOk);
    EXPECT_EQ(component->setActive(0), kResultOk);
    // Switching off an already inactive component is a success, not an error.
    EXPECT_EQ(component->setActive(0), kResultOk);
}

}  // namespace
}  // namespace vst3_test
