/*
 * Builds the events the host sends: parameter values, a rolling transport for a given sample
 * position, the time sort of a mixed event list, and an output list that drops whatever the
 * plug-in sends.
 */
#include "Events.h"

#include <algorithm>
#include <cmath>

namespace nebrisk::claphost
{
// Each push reports success, so the plug-in never sees a full queue.
clap_output_events discardingOutput{nullptr, [] (const clap_output_events*, const clap_event_header*) { return true; }};

void EventList::sortByTime()
{
    // stable_sort keeps events with equal times in the order they were added; each time is read
    // from the header at the front of the event's bytes.
    std::stable_sort (events.begin(), events.end(),
                      [] (const auto& a, const auto& b)
                      {
                          return reinterpret_cast<const clap_event_header*> (a.data())->time <
                                 reinterpret_cast<const clap_event_header*> (b.data())->time;
                      });
}

clap_event_param_value paramEvent (clap_id id, double value, uint32_t time)
{
    clap_event_param_value event{};
    event.header = {sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.cookie = nullptr;
    // -1 in note, port, channel and key is CLAP's wildcard, so the value applies to the parameter
    // as a whole.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

clap_event_transport transportAt (int64_t position, double sampleRate, double bpm)
{
    // Example: position 96000 at 48000 Hz and 120 bpm gives 2 s and 4 beats, hence bar_number 1
    // and bar_start at beat 4 in 4/4.
    const auto seconds = (double) position / sampleRate;
    const auto beats = seconds * bpm / 60.0;
    clap_event_transport transport{};
    transport.header = {sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                      CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                      CLAP_TRANSPORT_IS_PLAYING;
    transport.song_pos_beats = (clap_beattime) (beats * (double) CLAP_BEATTIME_FACTOR);
    transport.song_pos_seconds = (clap_sectime) (seconds * (double) CLAP_SECTIME_FACTOR);
    transport.tempo = bpm;
    transport.bar_number = (int32_t) std::floor (beats / 4.0);
    transport.bar_start = (clap_beattime) (transport.bar_number * 4 * CLAP_BEATTIME_FACTOR);
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    return transport;
}
} // namespace nebrisk::claphost
