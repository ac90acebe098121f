/*
 * Supplies the objects a VST 3 plug-in expects from its host: a stream in memory, parameter
 * changes at sample offsets, the host's name and a handler for edits. The stream reads and writes
 * through one shared position. ParameterChanges owns one queue for each parameter, created on
 * first use or ahead of time by prepare. The handler acts on nothing itself; it appends events in
 * order, and describe turns one into text.
 */
#include "host/formats/vst3/hosting/host_objects.h"

#include "vst3/vst3_text.h"

#include <algorithm>
#include <cstring>

namespace vst3_hosting {

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead)
        *numBytesRead = 0;
    if (!buffer || numBytes < 0)
        return kInvalidArgument;
    std::int64_t available = static_cast<std::int64_t>(bytes.size()) - position;
    // After a seek past the end available is negative and becomes 0, so the read succeeds with no
    // bytes. With 10 bytes, position 8 and a request for 4, it reads 2. The clamp needs numBytes
    // of at least 0, as tested above.
    std::int64_t n = std::clamp<std::int64_t>(available, 0, numBytes);
    // A positive limit caps each call, not the total: with a limit of 3, a request for 8 gets at
    // most 3, and the reader has to ask again.
    if (readLimit > 0)
        n = std::min<std::int64_t>(n, readLimit);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(n));
    position += n;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    if (!buffer || numBytes < 0)
        return kInvalidArgument;
    const auto end = static_cast<std::size_t>(position + numBytes);
    // Writing inside the data overwrites it without shortening the rest. Past the end, resize
    // fills the gap with zeros: 4 bytes, position 6 and 2 more make 8, with bytes 4 and 5 zero.
    if (end > bytes.size())
        bytes.resize(end);
    std::memcpy(bytes.data() + position, buffer, static_cast<std::size_t>(numBytes));
    position += numBytes;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    std::int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<std::int64_t>(bytes.size());
    // A target past the end is allowed, one before the start is not, and a refused seek leaves the
    // position alone. From the end of 10 bytes, -4 leads to 6.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;
    position = base + pos;
    if (result)
        *result = position;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult ParamValueQueue::getPoint(int32 index, int32* sampleOffset, ParamValue* value)
{
    if (index < 0 || index >= static_cast<int32>(points.size()) || !sampleOffset || !value)
        return kInvalidArgument;
    *sampleOffset = points[static_cast<std::size_t>(index)].offset;
    *value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

// Points stay in offset order; one at an offset already present replaces it.
tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32* index)
{
    // Finds the first point at or after the offset. With points at 0 and 64, adding 32 inserts at
    // index 1 and moves 64 to index 2, so indexes returned earlier can go stale.
    auto at = std::lower_bound(points.begin(), points.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.offset < offset; });
    if (at != points.end() && at->offset == sampleOffset)
        at->value = value;
    else
        at = points.insert(at, Point{sampleOffset, value});
    if (index)
        *index = static_cast<int32>(at - points.begin());
    return kResultOk;
}

ParameterChanges::~ParameterChanges() { clear(); }

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < static_cast<int32>(queues.size()) ? queues[static_cast<std::size_t>(index)] : nullptr;
}

// A parameter already present gets its existing queue back, so no ID has two. The vector holds
// pointers, so a returned queue stays put as others are added, until clear deletes it.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID* id, int32* index)
{
    if (!id)
        return nullptr;
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]->getParameterId() == *id) {
            if (index)
                *index = static_cast<int32>(i);
            return queues[i];
        }
    }
    queues.push_back(new ParamValueQueue(*id));
    if (index)
        *index = static_cast<int32>(queues.size() - 1);
    return queues.back();
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
    addParameterData(&id, nullptr)->addPoint(offset, value, nullptr);
}

void ParameterChanges::prepare(const std::vector<ParamID>& ids, std::size_t pointsEach)
{
    queues.reserve(queues.size() + ids.size());
    for (ParamID id : ids) {
        // The cast holds because addParameterData hands out nothing but ParamValueQueue objects.
        auto* queue = static_cast<ParamValueQueue*>(addParameterData(&id, nullptr));
        queue->reserve(pointsEach);
    }
}

// The queues themselves remain, so getParameterData still returns them and a reader must expect
// queues with no points.
void ParameterChanges::clearPoints()
{
    for (ParamValueQueue* queue : queues)
        queue->clearPoints();
}

std::vector<std::pair<ParamID, ParamValue>> ParameterChanges::lastValues() const
{
    std::vector<std::pair<ParamID, ParamValue>> last;
    for (ParamValueQueue* queue : queues) {
        int32 offset = 0;
        ParamValue value = 0.0;
        // Points are in offset order, so the last is the latest in the block. Queues without
        // points, such as freshly prepared ones, are left out.
        if (queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, &offset, &value) == kResultOk)
            last.emplace_back(queue->getParameterId(), value);
    }
    return last;
}

// Invalidates every queue pointer handed out. Emptying the vector afterwards keeps the destructor
// from deleting the same queues again.
void ParameterChanges::clear()
{
    for (ParamValueQueue* queue : queues)
        delete queue;
    queues.clear();
}

tresult HostApplication::getName(char16* text)
{
    if (!text)
        return kInvalidArgument;
    // 128 is the length of the String128 buffer that VST 3 callers pass, in 16-bit units, not
    // bytes.
    copyToUtf16(text, 128, name.c_str());
    return kResultOk;
}

// Messages are for components that talk to a separate controller; none of ours do.
tresult HostApplication::createInstance(TUID, TUID, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kNotImplemented;
}

tresult ComponentHandler::beginEdit(ParamID id)
{
    events.push_back({EditEvent::Kind::begin, id, 0.0});
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    events.push_back({EditEvent::Kind::perform, id, valueNormalized});
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id)
{
    events.push_back({EditEvent::Kind::end, id, 0.0});
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    // The flags travel in the id field, so for this kind id names no parameter: flags of 8 are
    // described as "restart 8".
    events.push_back({EditEvent::Kind::restart, static_cast<ParamID>(flags), 0.0});
    return kResultOk;
}

std::string describe(const EditEvent& event)
{
    switch (event.kind) {
    case EditEvent::Kind::begin: return "begin " + std::to_string(event.id);
    case EditEvent::Kind::perform: return "perform " + std::to_string(event.id) + " " + std::to_string(event.value);
    case EditEvent::Kind::end: return "end " + std::to_string(event.id);
    case EditEvent::Kind::restart: return "restart " + std::to_string(event.id);
    }
    return "?";
}

}  // namespace vst3_hosting
