/*
 * Tells a host what plug-in class the module holds and builds instances of it. A host gets the
 * factory through acquireFactory, queries the factory interface it knows, reads a class record and
 * hands that record's class ID to createInstance. The three record forms share describeClass and
 * then add their own fields. The only state is a reference count and the host context, both
 * atomic; when the count falls to zero the context is dropped, but the object stays usable for the
 * next acquireFactory.
 */
#include "vst3/grain_shift_factory.h"

#include "effect/grain_shift_core.h"
#include "vst3/grain_shift_component.h"
#include "vst3/vst3_text.h"
#include "veltrana_version.h"

#include <atomic>
#include <cstring>
#include <new>

namespace grain_shift_vst3 {

namespace {

using namespace vst3;

constexpr const char* kSubCategories = "Fx|Pitch Shift";
constexpr const char* kVersion = VELTRANA_VERSION;
constexpr const char* kSdkVersion = "VST 3.7.14";

// What every form of the class record says alike: the one class ID, many instances, the
// audio-effect category. The record is cleared first.
template <typename ClassInfo>
void describeClass(ClassInfo& info)
{
    // This wipes whatever the caller had set, so it has to run before the name, version and flags
    // are filled in.
    info = {};
    // The ID goes out as raw bytes, the same ones createInstance compares with, so the two must
    // keep using one constant.
    std::memcpy(info.cid, kComponentCid.data(), 16);
    info.cardinality = kManyInstances;
    copyToAscii(info.category, sizeof info.category, kVstAudioEffectClass);
}

// UI thread, but for the reference count.
class GrainShiftFactory final : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (answerInterface<FUnknown>(iid, this, obj) || answerInterface<IPluginFactory>(iid, this, obj) ||
            answerInterface<IPluginFactory2>(iid, this, obj) || answerInterface<IPluginFactory3>(iid, this, obj))
            return kResultOk;
        *obj = nullptr;
        // An unknown interface leaves a null pointer behind, so the host never holds a stale one.
        return kNoInterface;
    }
    uint32 VST3_CALL addRef() override { return references.fetch_add(1) + 1; }
    // The object outlives every reference; the last one lets go of the host's context.
    uint32 VST3_CALL release() override
    {
        // fetch_sub gives the count before the subtraction: an old value of 1 means left is 0.
        // Nothing is deleted here, because the object is static.
        const uint32 left = references.fetch_sub(1) - 1;
        if (left == 0)
            setHostContext(nullptr);
        return left;
    }

    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        *info = {};
        copyToAscii(info->vendor, sizeof info->vendor, GrainShiftCore::kVendorName);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // The class record methods accept index 0 alone, so this count and their checks must change
    // together.
    int32 VST3_CALL countClasses() override { return 1; }
    tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) override
    {
        if (!info || index != 0)
            return kInvalidArgument;
        describeClass(*info);
        copyToAscii(info->name, sizeof info->name, GrainShiftCore::kEffectName);
        return kResultOk;
    }
    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        if (!kComponentCid.matches(cid))
            return kNoInterface;
        auto* component = new (std::nothrow) GrainShiftComponent;
        if (!component)
            return kOutOfMemory;
        // Construction can succeed while the core inside is unusable; the host then sees the same
        // out-of-memory result as for a failed allocation.
        if (!component->valid()) {
            component->release();
            return kOutOfMemory;
        }
        // A new component starts with one reference and a successful query adds the caller's. If
        // the query fails, the release below drops the last reference, so no instance is left
        // over.
        const tresult result = component->queryInterface(iid, obj);
        component->release();  // the creation reference: the caller holds the queried one
        return result;
    }

    tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (!info || index != 0)
            return kInvalidArgument;
        describeClass(*info);
        copyToAscii(info->name, sizeof info->name, GrainShiftCore::kEffectName);
        info->classFlags = 0;  // not distributable: component and controller are one object
        copyToAscii(info->subCategories, sizeof info->subCategories, kSubCategories);
        copyToAscii(info->vendor, sizeof info->vendor, GrainShiftCore::kVendorName);
        copyToAscii(info->version, sizeof info->version, kVersion);
        copyToAscii(info->sdkVersion, sizeof info->sdkVersion, kSdkVersion);
        return kResultOk;
    }

    tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        if (!info || index != 0)
            return kInvalidArgument;
        describeClass(*info);
        // The size here counts UTF-16 units, not bytes as in the copyToAscii calls, so sizeof
        // would be twice too large.
        copyToUtf16(info->name, 64, GrainShiftCore::kEffectName);
        info->classFlags = 0;
        copyToAscii(info->subCategories, sizeof info->subCategories, kSubCategories);
        copyToUtf16(info->vendor, 64, GrainShiftCore::kVendorName);
        copyToUtf16(info->version, 64, kVersion);
        copyToUtf16(info->sdkVersion, 64, kSdkVersion);
        return kResultOk;
    }
    tresult VST3_CALL setHostContext(FUnknown* context) override
    {
        // The new context is retained before the old one is released, so passing the same object
        // again cannot destroy it in between.
        if (context)
            context->addRef();
        // The exchange hands each stored pointer to exactly one caller, so it is released once
        // even if two calls overlap.
        FUnknown* old = hostContext.exchange(context);
        if (old)
            old->release();
        return kResultOk;
    }

private:
    // Starts at 0, not 1 as a component does: nobody owns the static object, and acquireFactory
    // adds the first reference.
    std::atomic<uint32> references{0};
    // A plain pointer, not released at the module's unloading, when the host object may be
    // gone already.
    std::atomic<FUnknown*> hostContext{nullptr};
};

GrainShiftFactory factory;

}  // namespace

IPluginFactory* acquireFactory()
{
    factory.addRef();
    return &factory;
}

}  // namespace grain_shift_vst3
