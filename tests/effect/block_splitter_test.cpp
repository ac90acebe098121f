// Block splitting as every format with sample-accurate changes uses it: the audio before a
// point renders with the values before it, a 0-frame block still applies its points, and
// points out of order or past the block apply where they can.
#include "effect/block_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What splitBlock did, as text: "r0-5" for a render of frames 0 to 5, "a3=0.5" for point id 3
// taking 0.5.
std::string trace(std::int32_t frames, const std::vector<ChangePoint>& points)
{
    std::string out;
    splitBlock(
        frames, ChangeList(points.data(), points.size()),
        [&](const ChangePoint& p) {
            out += " a" + std::to_string(p.id) + "=" + std::to_string(p.value).substr(0, 3);
        },
        [&](std::int32_t from, std::int32_t to) { out += " r" + std::to_string(from) + "-" + std::to_string(to); });
    return out;
}

TEST(BlockSplitter, RendersBetweenPointsAndAppliesEachAtItsFrame)
{
    struct Case {
        const char* name;
        std::int32_t frames;
        std::vector<ChangePoint> points;
        const char* expected;
    };
    const Case cases[] = {
        {"no points", 8, {}, " r0-8"},
        {"a point at the start", 8, {{0, 1, 0.5}}, " a1=0.5 r0-8"},
        {"points inside", 8, {{3, 1, 0.5}, {5, 2, 0.25}}, " r0-3 a1=0.5 r3-5 a2=0.2 r5-8"},
        {"two points at one frame keep their order", 8, {{4, 2, 0.1}, {4, 1, 0.9}}, " r0-4 a2=0.1 a1=0.9 r4-8"},
        {"a point at the end applies after the audio", 8, {{8, 1, 0.5}}, " r0-8 a1=0.5"},
        {"a point past the end too", 8, {{2, 1, 0.5}, {99, 2, 0.5}}, " r0-2 a1=0.5 r2-8 a2=0.5"},
        {"a point before one already reached applies there", 8, {{6, 1, 0.5}, {2, 2, 0.5}},
         " r0-6 a1=0.5 a2=0.5 r6-8"},
        {"a negative frame is the start", 8, {{-5, 1, 0.5}}, " a1=0.5 r0-8"},
        {"a 0-frame block applies everything and renders nothing", 0, {{0, 1, 0.5}, {7, 2, 0.5}}, " a1=0.5 a2=0.5"},
        {"a 0-frame block without points does nothing", 0, {}, ""},
        {"one frame", 1, {{0, 1, 0.5}, {1, 2, 0.5}}, " a1=0.5 r0-1 a2=0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trace(c.frames, c.points), c.expected) << c.name;
}

}  // namespace
