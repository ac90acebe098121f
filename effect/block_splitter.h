// Sample-accurate parameter changes: a block is split at every change point, the audio before
// a point rendered with the values before it and the point applied from its own frame on.
// Points at or past the block's end apply after its audio; a block of 0 frames (a host's
// flush) renders nothing and still applies every point. Audio thread; allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// One change point: a parameter (by the format's own ID) takes a value from a frame on.
struct ChangePoint {
    std::int32_t frame = 0;
    std::uint32_t id = 0;
    double value = 0.0;
};

// next(ChangePoint&) gives the block's points in order and false after the last; a point
// whose frame lies before one already reached applies at the frame reached, one past the end
// at the end. apply(const ChangePoint&) takes a point; render(from, to) renders frames from
// to to (to > from) with the values applied so far.
template <typename Next, typename Apply, typename Render>
void splitBlock(std::int32_t frames, Next&& next, Apply&& apply, Render&& render)
{
    std::int32_t position = 0;
    ChangePoint point;
    while (next(point)) {
        const std::int32_t due = point.frame < frames ? point.frame : frames;
        if (due > position) {
            render(position, due);
            position = due;
        }
        apply(point);
    }
    if (frames > position)
        render(position, frames);
}

// The points of a list already in frame order, as splitBlock takes them.
class ChangeList {
public:
    ChangeList(const ChangePoint* points, std::size_t count) : points(points), count(count) {}
    bool operator()(ChangePoint& point)
    {
        if (next == count)
            return false;
        point = points[next++];
        return true;
    }

private:
    const ChangePoint* points;
    std::size_t count;
    std::size_t next = 0;
};
