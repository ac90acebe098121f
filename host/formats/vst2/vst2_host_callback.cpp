/*
 * Answers the calls a VST 2 plug-in makes to its host and keeps what it reports. The static
 * callback finds the context a call belongs to and passes it to handle, which answers by opcode.
 * Automation and gestures are appended to two lists under one mutex, and the reading methods
 * return copies taken under the same mutex.
 */
#include "host/formats/vst2/vst2_host_callback.h"

#include <algorithm>
#include <cstring>

namespace {

// The context whose plug-in entry is running on this thread, if any.
thread_local Vst2HostContext* tEntryContext = nullptr;

// Capabilities veltrana-host has; everything else answers 0 (not supported).
bool hostCanDo(std::string_view capability, bool canSizeWindow)
{
    // We send effStartProcess and effStopProcess around every render.
    if (capability == "startStopProcess")
        return true;
    if (capability == "sizeWindow")
        return canSizeWindow;
    return false;
}

void copyText(void* destination, std::string_view text, std::size_t capacity)
{
    if (destination == nullptr)
        return;
    // The capacity counts the terminating zero, so 64 leaves room for 63 characters and longer
    // text is cut. It must be at least 1, or the subtraction wraps.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = '\0';
}

}  // namespace

Vst2HostContext::Vst2HostContext() = default;

void Vst2HostContext::attach(AEffect* effect)
{
    // Lets callback get from the effect back to this context, so the context must stay at this
    // address for as long as the effect can call.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
}

// Covers calls made before attach, when the effect is null or its resvd1 still 0. The previous
// context is kept so that nested scopes unwind correctly, and being thread-local, a scope has no
// effect on calls from other threads.
Vst2HostContext::EntryScope::EntryScope(Vst2HostContext& context) : previous(tEntryContext) { tEntryContext = &context; }

Vst2HostContext::EntryScope::~EntryScope() { tEntryContext = previous; }

VstIntPtr VST_CALL Vst2HostContext::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                         void* ptr, float opt)
{
    Vst2HostContext* context = nullptr;
    // The pointer in the effect takes precedence over the thread's scope, so an attached effect
    // reaches its own context even while another plug-in's entry is running.
    if (effect != nullptr && effect->resvd1 != 0)
        context = reinterpret_cast<Vst2HostContext*>(effect->resvd1);
    else
        context = tEntryContext;
    if (context == nullptr) {
        // A call we cannot place (an effect we never attached, from a thread it made on its
        // own): answer as a host with no state would.
        static Vst2HostContext detached;
        context = &detached;
    }
    return context->handle(effect, opcode, index, value, ptr, opt);
}

VstIntPtr Vst2HostContext::handle(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt)
{
    switch (opcode) {
    case audioMasterAutomate: {
        const std::lock_guard lock(automationMutex);
        // Events are numbered from 1 in order of arrival; the lock keeps number and position in
        // step when threads report at once.
        automation.push_back({automation.size() + 1, index, opt});
        return 0;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit: {
        const std::lock_guard lock(automationMutex);
        // The automation count places the gesture among the events: a begin stored with 3 came
        // after event 3 and before event 4.
        gestures.push_back({opcode == audioMasterBeginEdit ? GestureEvent::Kind::begin : GestureEvent::Kind::end,
                            index, automation.size()});
        return 1;
    }
    case audioMasterVersion:
        return kHostVstVersion;
    case audioMasterCurrentId:
        // While a plug-in is being created no shell sub-plug-in is wanted (0); afterwards the
        // effect's own ID, as hosts traditionally answer.
        return effect != nullptr ? effect->uniqueID : 0;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate.load());
    case audioMasterGetBlockSize:
        return blockSize.load();
    case audioMasterGetVendorString:
        copyText(ptr, kVendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, kProduct, kVstMaxProductStrLen);
        return 1;
    case audioMasterCanDo:
        return ptr != nullptr && hostCanDo(static_cast<const char*>(ptr), canSizeWindow.load()) ? 1 : 0;
    case audioMasterSizeWindow:
        if (!canSizeWindow.load())
            return 0;
        // The width arrives in index and the height in value. They are only recorded here, for
        // requestedWindowSize to hand out.
        windowWidth.store(index);
        windowHeight.store(static_cast<int>(value));
        return 1;
    default:
        return 0;
    }
}

std::vector<AutomationEvent> Vst2HostContext::automationEvents() const
{
    const std::lock_guard lock(automationMutex);
    return automation;
}

std::vector<AutomationEvent> Vst2HostContext::takeNewAutomationEvents()
{
    const std::lock_guard lock(automationMutex);
    // The full list is kept and only the mark moves: with 3 events taken and 5 stored, this
    // returns events 4 and 5, and the next call returns none until more arrive. Removing entries
    // from automation would invalidate the mark.
    std::vector<AutomationEvent> fresh(automation.begin() + static_cast<std::ptrdiff_t>(automationTaken),
                                       automation.end());
    automationTaken = automation.size();
    return fresh;
}

std::vector<GestureEvent> Vst2HostContext::gestureEvents() const
{
    const std::lock_guard lock(automationMutex);
    return gestures;
}

void Vst2HostContext::requestedWindowSize(int& width, int& height) const
{
    width = windowWidth.load();
    height = windowHeight.load();
}
