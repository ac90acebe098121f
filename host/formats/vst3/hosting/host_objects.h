// The host's side of the VST 3 interface, as our own command-line host and the tests need it:
// a memory stream for states, the parameter-change lists process() reads, the host
// application given to initialize, and a component handler that records the edits a plug-in
// reports. Plain objects with a counted reference each; whoever creates one owns it, and
// plug-ins may keep references (a stray release is caught, never a deletion).
#pragma once

#include "vst3/vst3_interfaces.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vst3_hosting {

using namespace vst3;

// The three FUnknown methods for a host object that lives on its owner's terms: counts
// kept for show, deletion never.
template <typename... Interfaces>
class HostObject : public Interfaces... {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (FUnknown::iid.matches(iid)) {
            addRef();
            *obj = static_cast<FUnknown*>(static_cast<typename First<Interfaces...>::type*>(this));
            return kResultOk;
        }
        if ((answer<Interfaces>(iid, obj) || ...))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_CALL addRef() override { return ++references; }
    uint32 VST3_CALL release() override { return --references; }
    // References the plug-in still holds beyond the owner's one.
    int heldByPlugin() const { return static_cast<int>(references.load()) - 1; }

private:
    template <typename T, typename...>
    struct First {
        using type = T;
    };
    template <typename I>
    bool answer(const TUID iid, void** obj)
    {
        if (!I::iid.matches(iid))
            return false;
        addRef();
        *obj = static_cast<I*>(this);
        return true;
    }
    std::atomic<uint32> references{1};
};

// A growable byte stream. readLimit (if above 0) caps the bytes one read delivers, as some
// hosts do; startAt makes the plug-in's view begin at that position, as a host that writes
// several chunks into one stream.
class MemoryStream final : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}

    tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) override;
    tresult VST3_CALL tell(int64* pos) override;

    const std::vector<std::uint8_t>& data() const { return bytes; }
    void rewind() { position = 0; }
    std::int64_t at() const { return position; }
    int readLimit = 0;

private:
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

class ParamValueQueue final : public HostObject<IParamValueQueue> {
public:
    explicit ParamValueQueue(ParamID id) : parameter(id) {}

    ParamID VST3_CALL getParameterId() override { return parameter; }
    int32 VST3_CALL getPointCount() override { return static_cast<int32>(points.size()); }
    tresult VST3_CALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) override;
    tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32* index) override;

    // Room for points, so that a plug-in's addPoint allocates nothing; clearPoints keeps it.
    void reserve(std::size_t count) { points.reserve(count); }
    void clearPoints() { points.clear(); }

private:
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID parameter;
    std::vector<Point> points;
};

// The changes of one block: a queue per parameter, points in offset order.
class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    ParameterChanges() = default;
    ParameterChanges(const ParameterChanges&) = delete;
    ~ParameterChanges();

    int32 VST3_CALL getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* VST3_CALL getParameterData(int32 index) override;
    IParamValueQueue* VST3_CALL addParameterData(const ParamID* id, int32* index) override;

    // The host's way in: a point for id at offset.
    void add(ParamID id, int32 offset, ParamValue value);
    void clear();
    // For a list the plug-in fills (output changes): a queue for each ID with room for
    // pointsEach points, made before processing so that filling it allocates nothing;
    // clearPoints empties the queues and keeps them.
    void prepare(const std::vector<ParamID>& ids, std::size_t pointsEach);
    void clearPoints();
    // The last point of each queue that has one, in queue order.
    std::vector<std::pair<ParamID, ParamValue>> lastValues() const;
    bool empty() const { return queues.empty(); }

private:
    std::vector<ParamValueQueue*> queues;
};

class HostApplication final : public HostObject<IHostApplication> {
public:
    explicit HostApplication(std::string hostName) : name(std::move(hostName)) {}
    tresult VST3_CALL getName(char16* text) override;
    tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) override;

private:
    std::string name;
};

// What a plug-in told its host, in order.
struct EditEvent {
    enum class Kind { begin, perform, end, restart };
    Kind kind;
    ParamID id;        // restart: the flags
    ParamValue value;  // perform only
    bool operator==(const EditEvent&) const = default;
};

class ComponentHandler final : public HostObject<IComponentHandler> {
public:
    tresult VST3_CALL beginEdit(ParamID id) override;
    tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult VST3_CALL endEdit(ParamID id) override;
    tresult VST3_CALL restartComponent(int32 flags) override;

    std::vector<EditEvent> events;
};

std::string describe(const EditEvent& event);

}  // namespace vst3_hosting
