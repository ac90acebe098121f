// The CLAP back end's event lists: what the plug-in is handed is sorted by time (equal times
// in the order given) and holds each event whole; what it pushes back is taken in order, and
// pushes no host takes are noted.
#include "host/formats/clap/clap_instance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using clap_hosting::InputEvents;
using clap_hosting::OutputEvents;

// Reads the list as a plug-in would, through the C callbacks. Times 5, 0, 5, 3 must come out as
// ids 1, 3, 0, 2: the two events at 5 keep the order in which they were added.
TEST(ClapInputEvents, ComeSortedByTimeWithEqualTimesInTheOrderGiven)
{
    const struct {
        std::vector<std::uint32_t> times;
        std::vector<clap_id> expectedIds;  // id k was added k-th
    } cases[] = {
        {{5, 0, 5, 3}, {1, 3, 0, 2}},
        {{0, 0, 0}, {0, 1, 2}},
        {{9, 8, 7}, {2, 1, 0}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        InputEvents events;
        // The value is derived from the id, so an id that got separated from its value by the
        // sorting shows up below. Multiples of 0.25 are exact in a double, which allows the plain
        // comparison.
        for (std::size_t k = 0; k < c.times.size(); ++k)
            events.addValue(c.times[k], static_cast<clap_id>(k), 0.25 * static_cast<double>(k));
        const clap_input_events* list = events.list();
        ASSERT_EQ(list->size(list), c.expectedIds.size());
        for (std::uint32_t i = 0; i < list->size(list); ++i) {
            const auto* e = reinterpret_cast<const clap_event_param_value*>(list->get(list, i));
            EXPECT_EQ(e->param_id, c.expectedIds[i]) << "position " << i;
            EXPECT_EQ(e->value, 0.25 * e->param_id);
            EXPECT_EQ(e->note_id, -1);
        }
        // One past the last event gives null; for the empty case this asks for index 0.
        EXPECT_EQ(list->get(list, list->size(list)), nullptr);
    }
}

TEST(ClapInputEvents, KeepAnEventOfAnyKindWhole)
{
    clap_event_transport transport{};
    // addRaw is handed just the header, so this size is what tells how many bytes belong to the
    // event. A transport event is longer than a value event, and tsig_denom, its last field, shows
    // whether the end was kept too.
    transport.header = {sizeof transport, 7, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.tempo = 133.5;
    transport.tsig_denom = 8;
    InputEvents events;
    events.addRaw(transport.header);
    // Added second but earlier, at 3 against 7, which moves the transport event to index 1.
    events.addValue(3, 4, 1.0);
    const clap_input_events* list = events.list();
    ASSERT_EQ(list->size(list), 2u);
    const auto* copy = reinterpret_cast<const clap_event_transport*>(list->get(list, 1));
    EXPECT_EQ(copy->header.size, sizeof transport);
    EXPECT_EQ(copy->tempo, 133.5);
    EXPECT_EQ(copy->tsig_denom, 8);
    events.clear();
    // Asked through the pointer taken before clear(), which has to stay usable.
    EXPECT_EQ(list->size(list), 0u);
}

clap_event_param_value valueAt(std::uint32_t time, clap_id id)
{
    clap_event_param_value e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.value = 0.5;
    return e;
}

TEST(ClapOutputEvents, TakeValuesAndGesturesAndNoteWhatNoHostTakes)
{
    const struct {
        const char* name;
        std::uint32_t frames;  // 0: a flush
        std::vector<std::uint32_t> times;
        bool transport;
        std::size_t faults;
    } cases[] = {
        {"in order", 64, {0, 10, 10, 63}, false, 0},
        {"out of order", 64, {10, 3}, false, 1},
        {"past the block", 64, {64}, false, 1},
        {"a flush at time 0", 0, {0, 0}, false, 0},
        {"a flush at a later time", 0, {5}, false, 1},
        {"a transport event", 64, {}, true, 1},
    };
    // In a block of 64 frames 63 is the last valid time and 64 is one too late; equal times are in
    // order. A value at a bad time is still taken and received, with one fault noted, while the
    // transport event adds a fault but is not received.
    for (const auto& c : cases) {
        // Room for more than the four events of the longest row, so no push is refused for lack of
        // space.
        OutputEvents out(8);
        out.startCall(c.frames);
        const clap_output_events* list = out.list();
        for (std::uint32_t t : c.times) {
            const clap_event_param_value e = valueAt(t, 2);
            EXPECT_TRUE(list->try_push(list, &e.header)) << c.name;
        }
        if (c.transport) {
            clap_event_transport transport{};
            transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
            list->try_push(list, &transport.header);
        }
        EXPECT_EQ(out.received().size(), c.times.size()) << c.name;
        EXPECT_EQ(out.faults().size(), c.faults) << c.name;
    }
}

TEST(ClapOutputEvents, RefuseBeyondTheirRoomAndStartEachCallEmpty)
{
    OutputEvents out(2);
    out.startCall(16);
    const clap_output_events* list = out.list();
    clap_event_param_gesture begin{{sizeof begin, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 3};
    const clap_event_param_value value = valueAt(1, 3);
    EXPECT_TRUE(list->try_push(list, &begin.header));
    EXPECT_TRUE(list->try_push(list, &value.header));
    // The third push meets a full list and is refused, and the two events already taken stay as
    // they were.
    EXPECT_FALSE(list->try_push(list, &value.header));
    ASSERT_EQ(out.received().size(), 2u);
    EXPECT_EQ(out.received()[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.received()[1].value, 0.5);
    out.startCall(16);
    EXPECT_TRUE(out.received().empty());
    // Accepted again after startCall, which shows that the new call frees the room as well as
    // hiding the old events.
    EXPECT_TRUE(list->try_push(list, &value.header));
}

}  // namespace
