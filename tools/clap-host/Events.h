// The events the host sends: the lists of a block and of a flush, the parameter and transport
// events in them, and the output list that drops what the plug-in sends back.
#pragma once

#include "Abi.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace nebrisk::claphost
{
// Input events of any kind, in one block of memory each, sorted by time.
struct EventList
{
    std::vector<std::vector<unsigned char>> events;
    clap_input_events list{this, [] (const clap_input_events* l) { return (uint32_t) self (l).events.size(); },
                           [] (const clap_input_events* l, uint32_t i)
                           { return reinterpret_cast<const clap_event_header*> (self (l).events[i].data()); }};

    static EventList& self (const clap_input_events* l) { return *static_cast<EventList*> (l->ctx); }

    template <typename Event>
    void add (Event e, uint32_t time = 0)
    {
        e.header.time = time;
        std::vector<unsigned char> bytes (sizeof (e));
        std::memcpy (bytes.data(), &e, sizeof (e));
        events.push_back (std::move (bytes));
    }

    void add (const clap_event_param_value& e) { add (e, e.header.time); }

    void sortByTime();
};

// Parameter values alone: the settings made outside a render, and the empty list of a flush.
struct InputEvents
{
    std::vector<clap_event_param_value> events;
    clap_input_events list{this, [] (const clap_input_events* l) { return (uint32_t) self (l).events.size(); },
                           [] (const clap_input_events* l, uint32_t i)
                           { return reinterpret_cast<const clap_event_header*> (&self (l).events[i]); }};

    static InputEvents& self (const clap_input_events* l) { return *static_cast<InputEvents*> (l->ctx); }
};

// The plug-in's output events are dropped.
extern clap_output_events discardingOutput;

clap_event_param_value paramEvent (clap_id id, double value, uint32_t time);

// A rolling transport from beat 0, in CLAP's fixed point as plain conversions give it
// (truncated): seconds then run a hair short of the exact sample.
clap_event_transport transportAt (int64_t position, double sampleRate, double bpm);
} // namespace nebrisk::claphost
