// The host side of the plug-in's callback: what veltrana-host answers when a plug-in asks, and
// the automation the plug-in reports. One Vst2HostContext serves one loaded effect.
#pragma once

#include "vst2/aeffect.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

struct AutomationEvent {
    std::uint64_t sequence;  // 1 for the first event the host received, counting on
    VstInt32 index;
    float value;
};

// The start or end of a user gesture on a parameter, as the plug-in reported it
// (audioMasterBeginEdit, audioMasterEndEdit).
struct GestureEvent {
    enum class Kind { begin, end };
    Kind kind;
    VstInt32 index;
    std::size_t automationBefore;  // automation events the host had received before this one
};

class Vst2HostContext {
public:
    static constexpr VstIntPtr kHostVstVersion = 2400;
    static constexpr std::string_view kVendor = "Kelvaro";
    static constexpr std::string_view kProduct = "veltrana-host";

    Vst2HostContext();
    Vst2HostContext(const Vst2HostContext&) = delete;
    Vst2HostContext& operator=(const Vst2HostContext&) = delete;

    // The function handed to the plug-in's entry. Any thread: plug-ins call it from their
    // entry, their UI thread and their audio thread alike.
    static VstIntPtr VST_CALL callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt);

    // Links an effect to this context so that callbacks naming it reach it; the callback
    // keeps the link in the effect's host-reserved field. UI thread, before any processing.
    void attach(AEffect* effect);

    // Makes callbacks on this thread with no known effect (those from inside the plug-in's
    // entry, before it has returned its record) reach this context. UI thread.
    class EntryScope {
    public:
        explicit EntryScope(Vst2HostContext& context);
        ~EntryScope();
        EntryScope(const EntryScope&) = delete;
        EntryScope& operator=(const EntryScope&) = delete;

    private:
        Vst2HostContext* previous;
    };

    // What the host tells the plug-in when asked; set before the matching dispatcher call.
    void setSampleRate(double hz) { sampleRate.store(hz); }
    void setBlockSize(VstInt32 frames) { blockSize.store(frames); }
    void setCanDoSizeWindow(bool can) { canSizeWindow.store(can); }

    // Any thread.
    std::vector<AutomationEvent> automationEvents() const;
    // The events that arrived since the last call; any thread.
    std::vector<AutomationEvent> takeNewAutomationEvents();

    // Every gesture start and end so far, in the order received; any thread.
    std::vector<GestureEvent> gestureEvents() const;

    // The last size the plug-in asked for through audioMasterSizeWindow; 0 by 0 if none.
    // Any thread.
    void requestedWindowSize(int& width, int& height) const;

    // The answer to one request, without the dispatch on the effect. Any thread.
    VstIntPtr handle(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    std::atomic<double> sampleRate{44100.0};  // written by the UI thread, read by the callback
    std::atomic<VstInt32> blockSize{512};     // written by the UI thread, read by the callback
    std::atomic<bool> canSizeWindow{false};   // written by the UI thread, read by the callback
    std::atomic<int> windowWidth{0};          // written by the callback, read by the UI thread
    std::atomic<int> windowHeight{0};         // written by the callback, read by the UI thread

    mutable std::mutex automationMutex;
    std::vector<AutomationEvent> automation;  // guarded by automationMutex
    std::size_t automationTaken = 0;          // guarded by automationMutex
    std::vector<GestureEvent> gestures;       // guarded by automationMutex
};
