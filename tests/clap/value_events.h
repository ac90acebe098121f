// A host's list of parameter values for one process call, and an output list that takes
// every event and keeps none: for the small hosts of tests/clap and bench/ that need no
// more. Header only, so a probe builds from one source for every platform.
#pragma once

#include "clap/clap_abi.h"

#include <vector>

namespace clap_test {

inline clap_event_param_value valueEvent(std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

struct ValueEvents {
    std::vector<clap_event_param_value> values;
    const clap_input_events list{this, size, get};

    static std::uint32_t CLAP_ABI size(const clap_input_events* l)
    {
        return static_cast<std::uint32_t>(static_cast<const ValueEvents*>(l->ctx)->values.size());
    }
    static const clap_event_header* CLAP_ABI get(const clap_input_events* l, std::uint32_t i)
    {
        return &static_cast<const ValueEvents*>(l->ctx)->values[i].header;
    }
};

inline bool CLAP_ABI dropEvent(const clap_output_events*, const clap_event_header*) { return true; }
inline const clap_output_events kDroppedEvents{nullptr, dropEvent};

}  // namespace clap_test
