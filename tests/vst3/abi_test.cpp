// Our declarations against the binary interface: every method in the vtable slot the
// interface gives it (read from its member pointer, which in the Itanium C++ ABI of g++ and
// MinGW holds 1 + the slot's byte offset), and the IDs' bytes in this platform's order.
#include "vst3/vst3_interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace vst3;

// Takes a pointer to any member function, whatever its class or signature, and reads the slot
// number out of its bytes. Nothing is called and no object is needed, so abstract interfaces can
// be checked without implementing them.
template <typename Member>
int slotOf(Member member)
{
    // Mirrors the two words of a member pointer in that ABI. Only the first is used here; the
    // second is an adjustment to the object's address and has no bearing on the slot.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    // Stops the build where a member pointer has another size, since the copy below would then
    // read past it or miss part of it.
    static_assert(sizeof(Member) == sizeof raw);
    // Copying the bytes is the defined way to look inside a member pointer; no cast to an integer
    // exists for it.
    std::memcpy(&raw, &member, sizeof raw);
    // An odd value marks a virtual method. A non-virtual one holds the function's address, which
    // is even, and the -1 returned for it equals no expected slot, so a method that loses its
    // virtual fails its row.
    if ((raw.pointer & 1) == 0)
        return -1;  // not a virtual method
    // With 8-byte pointers, slot 3 lies at byte offset 24 and is stored as 25: (25 - 1) / 8 = 3.
    return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

struct SlotCase {
    const char* method;
    int slot;
    int expected;
};

// Builds the label by joining string literals, so a row for IComponent and setActive is reported
// as IComponent::setActive. The method name must not be overloaded, or the template could not tell
// which member is meant.
#define SLOT(Interface, method, expected) SlotCase{#Interface "::" #method, slotOf(&Interface::method), expected}

TEST(Vst3Abi, EveryMethodSitsInItsSlot)
{
    // Slots count from the start of the vtable, inherited methods included. FUnknown fills 0 to 2,
    // so an interface derived straight from it begins at 3; IPluginBase adds 3 and 4, so
    // IComponent and IEditController begin their own methods at 5. Expected numbers are written
    // out rather than computed, so reordering declarations in the header cannot shift both sides
    // together.
    const SlotCase cases[] = {
        SLOT(FUnknown, queryInterface, 0), SLOT(FUnknown, addRef, 1), SLOT(FUnknown, release, 2),
        SLOT(IPluginFactory, getFactoryInfo, 3), SLOT(IPluginFactory, countClasses, 4),
        SLOT(IPluginFactory, getClassInfo, 5), SLOT(IPluginFactory, createInstance, 6),
        SLOT(IPluginFactory2, getClassInfo2, 7), SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        SLOT(IPluginFactory3, setHostContext, 9),
        SLOT(IPluginBase, initialize, 3), SLOT(IPluginBase, terminate, 4),
        SLOT(IComponent, getControllerClassId, 5), SLOT(IComponent, setIoMode, 6), SLOT(IComponent, getBusCount, 7),
        SLOT(IComponent, getBusInfo, 8), SLOT(IComponent, getRoutingInfo, 9), SLOT(IComponent, activateBus, 10),
        SLOT(IComponent, setActive, 11), SLOT(IComponent, setState, 12), SLOT(IComponent, getState, 13),
        SLOT(IAudioProcessor, setBusArrangements, 3), SLOT(IAudioProcessor, getBusArrangement, 4),
        SLOT(IAudioProcessor, canProcessSampleSize, 5), SLOT(IAudioProcessor, getLatencySamples, 6),
        SLOT(IAudioProcessor, setupProcessing, 7), SLOT(IAudioProcessor, setProcessing, 8),
        SLOT(IAudioProcessor, process, 9), SLOT(IAudioProcessor, getTailSamples, 10),
        SLOT(IProcessContextRequirements, getProcessContextRequirements, 3),
        SLOT(IEditController, setComponentState, 5), SLOT(IEditController, setState, 6),
        SLOT(IEditController, getState, 7), SLOT(IEditController, getParameterCount, 8),
        SLOT(IEditController, getParameterInfo, 9), SLOT(IEditController, getParamStringByValue, 10),
        SLOT(IEditController, getParamValueByString, 11), SLOT(IEditController, normalizedParamToPlain, 12),
        SLOT(IEditController, plainParamToNormalized, 13), SLOT(IEditController, getParamNormalized, 14),
        SLOT(IEditController, setParamNormalized, 15), SLOT(IEditController, setComponentHandler, 16),
        SLOT(IEditController, createView, 17),
        SLOT(IEditController2, setKnobMode, 3), SLOT(IEditController2, openHelp, 4),
        SLOT(IEditController2, openAboutBox, 5),
        SLOT(IUnitInfo, getUnitCount, 3), SLOT(IUnitInfo, getUnitInfo, 4), SLOT(IUnitInfo, getProgramListCount, 5),
        SLOT(IUnitInfo, getProgramListInfo, 6), SLOT(IUnitInfo, getProgramName, 7), SLOT(IUnitInfo, getProgramInfo, 8),
        SLOT(IUnitInfo, hasProgramPitchNames, 9), SLOT(IUnitInfo, getProgramPitchName, 10),
        SLOT(IUnitInfo, getSelectedUnit, 11), SLOT(IUnitInfo, selectUnit, 12), SLOT(IUnitInfo, getUnitByBus, 13),
        SLOT(IUnitInfo, setUnitProgramData, 14),
        SLOT(IConnectionPoint, connect, 3), SLOT(IConnectionPoint, disconnect, 4), SLOT(IConnectionPoint, notify, 5),
        SLOT(IBStream, read, 3), SLOT(IBStream, write, 4), SLOT(IBStream, seek, 5), SLOT(IBStream, tell, 6),
        SLOT(IHostApplication, getName, 3), SLOT(IHostApplication, createInstance, 4),
        SLOT(IComponentHandler, beginEdit, 3), SLOT(IComponentHandler, performEdit, 4),
        SLOT(IComponentHandler, endEdit, 5), SLOT(IComponentHandler, restartComponent, 6),
        SLOT(IParamValueQueue, getParameterId, 3), SLOT(IParamValueQueue, getPointCount, 4),
        SLOT(IParamValueQueue, getPoint, 5), SLOT(IParamValueQueue, addPoint, 6),
        SLOT(IParameterChanges, getParameterCount, 3), SLOT(IParameterChanges, getParameterData, 4),
        SLOT(IParameterChanges, addParameterData, 5),
        SLOT(IPlugView, isPlatformTypeSupported, 3), SLOT(IPlugView, attached, 4), SLOT(IPlugView, removed, 5),
        SLOT(IPlugView, onWheel, 6), SLOT(IPlugView, onKeyDown, 7), SLOT(IPlugView, onKeyUp, 8),
        SLOT(IPlugView, getSize, 9), SLOT(IPlugView, onSize, 10), SLOT(IPlugView, onFocus, 11),
        SLOT(IPlugView, setFrame, 12), SLOT(IPlugView, canResize, 13), SLOT(IPlugView, checkSizeConstraint, 14),
        SLOT(IPlugFrame, resizeView, 3),
        SLOT(linux_ui::IRunLoop, registerEventHandler, 3), SLOT(linux_ui::IRunLoop, unregisterEventHandler, 4),
        SLOT(linux_ui::IRunLoop, registerTimer, 5), SLOT(linux_ui::IRunLoop, unregisterTimer, 6),
        SLOT(linux_ui::IEventHandler, onFDIsSet, 3), SLOT(linux_ui::ITimerHandler, onTimer, 3),
    };
    // Expectations that do not stop the test let one run list all misplaced methods. A method
    // inserted too early pushes the later ones of its interface along, so the first failing row of
    // an interface is the place to look.
    for (const SlotCase& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.method;
}

// The last slot of each interface is its slot count less one: no method is missing at the end.
TEST(Vst3Abi, SlotCountsEndAtTheLastMethod)
{
    // kSlots has to include the inherited slots: getState sits in slot 13, so IComponent must
    // count 14. Adding a method at the end means updating the count and the method named here.
    EXPECT_EQ(slotOf(&IComponent::getState), IComponent::kSlots - 1);
    EXPECT_EQ(slotOf(&IAudioProcessor::getTailSamples), IAudioProcessor::kSlots - 1);
    EXPECT_EQ(slotOf(&IEditController::createView), IEditController::kSlots - 1);
    EXPECT_EQ(slotOf(&IUnitInfo::setUnitProgramData), IUnitInfo::kSlots - 1);
    EXPECT_EQ(slotOf(&IPlugView::checkSizeConstraint), IPlugView::kSlots - 1);
    EXPECT_EQ(slotOf(&IPluginFactory3::setHostContext), IPluginFactory3::kSlots - 1);
}

// Writes the ID's bytes in memory order, two uppercase digits each, so the text shows the layout a
// host compares and not the value of its words.
std::string hex(const Uid& id)
{
    std::string text;
    // Two digits and the terminating zero.
    char pair[3];
    for (char c : id.bytes) {
        // Where char is signed, the byte E8 would otherwise widen to FFFFFFE8 and be cut to FF by
        // the three-character buffer.
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        text += pair;
    }
    return text;
}

// The tests run on Linux: every word big-endian. (The Windows order is checked at compile
// time in vst3_interfaces.h by the MinGW builds.)
TEST(Vst3Abi, IdsHaveThisPlatformsByteOrder)
{
    // This ID is the one that reveals a wrong order. In FUnknown's, the fields that a Windows GUID
    // stores little-endian are all zero, so its bytes read alike in both orders.
    EXPECT_EQ(hex(IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
    EXPECT_EQ(hex(FUnknown::iid), "0000000000000000C000000000000046");
    EXPECT_TRUE(IComponent::iid.matches(IComponent::iid.data()));
    EXPECT_FALSE(IComponent::iid.matches(IEditController::iid.data()));
    // A null ID must count as no match and not be read.
    EXPECT_FALSE(IComponent::iid.matches(nullptr));
}

}  // namespace
