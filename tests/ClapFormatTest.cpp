// The CLAP wrapper's pieces that need no host: the value mapping, the play head's positions per
// piece of a block, and the queue of the plug-in's own changes (tests/ParameterTest.cpp holds
// the parameter IDs and descriptions to the parameter table).
#include "PluginProcessor.h"
#include "formats/clap/ClapOutEvents.h"
#include "formats/clap/ClapParams.h"
#include "formats/clap/ClapPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clap = nebrisk::clap;
namespace formats = nebrisk::formats;

//==============================================================================
// Continuous values as JUCE's normalised 0..1, choices and the switch as their index; a host's
// NaN changes nothing, values out of range are held to it.
TEST (ClapFormat, HostValuesMapToPlainValues)
{
    RavokDistortionProcessor processor;
    auto& params = processor.parameters;
    auto plain = [&] (const char* id, double value)
    {
        const auto index = nebrisk::params::indexOf (id);
        return clap::plainFromClap (index, *params.getParameter (id), value);
    };

    EXPECT_EQ (plain ("drive", 0.5), 50.0f);
    EXPECT_EQ (plain ("output", 1.0), 6.0f);
    EXPECT_EQ (plain ("output", 7.0), 6.0f);
    EXPECT_EQ (plain ("mode", 2.0), 2.0f);
    EXPECT_EQ (plain ("mode", 2.4), 2.0f);
    EXPECT_EQ (plain ("filterType", 9.0), 2.0f);
    EXPECT_EQ (plain ("glitchOn", 1.0), 1.0f);
    EXPECT_FALSE (plain ("drive", std::nan ("")).has_value());
    EXPECT_FALSE (plain ("mode", INFINITY).has_value());
    // Cutoff is skewed: the host's middle is not the range's middle.
    EXPECT_NEAR (*plain ("filterCutoff", 0.5), params.getParameter ("filterCutoff")->convertFrom0to1 (0.5f), 1.0f);
}

//==============================================================================
namespace
{
clap_event_transport playing (double seconds, double beats, double bpm)
{
    clap_event_transport t{};
    t.header = {sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
              CLAP_TRANSPORT_IS_PLAYING;
    // Truncated, as plain conversions give it: a hair short of the exact sample.
    t.song_pos_seconds = (clap_sectime) (seconds * (double) CLAP_SECTIME_FACTOR);
    t.song_pos_beats = (clap_beattime) (beats * (double) CLAP_BEATTIME_FACTOR);
    t.tempo = bpm;
    return t;
}
} // namespace

// Time in samples is rounded from the host's seconds (not one short), and each piece of a block
// is told its own position.
TEST (ClapFormat, PlayHeadGivesEachPieceItsPosition)
{
    struct Case
    {
        double rate, bpm;
        juce::int64 blockStart;
        int piece;
    };

    for (const auto& c :
         {Case{48000.0, 120.0, 48000 * 7 + 13, 0}, Case{44100.0, 137.0, 441 * 1234, 300}, Case{96000.0, 93.7, 1, 32}})
    {
        clap::ClapPlayHead head;
        head.setSampleRate (c.rate);
        const auto seconds = (double) c.blockStart / c.rate;
        const auto transport = playing (seconds, seconds * c.bpm / 60.0, c.bpm);
        head.setTransport (&transport, 0);
        head.moveTo (c.piece);

        const auto info = head.getPosition();
        ASSERT_TRUE (info.hasValue());
        EXPECT_TRUE (info->getIsPlaying());
        EXPECT_EQ (*info->getTimeInSamples(), c.blockStart + c.piece);
        EXPECT_NEAR (*info->getPpqPosition(), (double) (c.blockStart + c.piece) / c.rate * c.bpm / 60.0, 1.0e-9);
        EXPECT_EQ (*info->getBpm(), c.bpm);
    }
}

// A transport event inside the block counts from its own sample; without a transport the
// position is a stopped one, so the sequencer runs its own clock.
TEST (ClapFormat, PlayHeadFollowsTransportEventsAndNone)
{
    clap::ClapPlayHead head;
    head.setSampleRate (48000.0);

    const auto jump = playing (10.0, 20.0, 120.0);
    head.setTransport (&jump, 200);
    head.moveTo (264);
    ASSERT_TRUE (head.getPosition().hasValue());
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 480000 + 64);

    head.setTransport (nullptr, 0);
    const auto none = head.getPosition();
    ASSERT_TRUE (none.hasValue());
    EXPECT_FALSE (none->getIsPlaying());
    EXPECT_FALSE (none->getPpqPosition().hasValue());
}

//==============================================================================
namespace
{
/** A host's output list that takes at most `room` events per drain. */
struct LimitedList
{
    int room = 0;
    std::vector<std::pair<std::uint16_t, double>> taken;
    clap_output_events list{this, [] (const clap_output_events* l, const clap_event_header* e)
                            {
                                auto& self = *static_cast<LimitedList*> (l->ctx);
                                if (self.room <= 0)
                                    return false;
                                --self.room;
                                self.taken.emplace_back (
                                    e->type, e->type == CLAP_EVENT_PARAM_VALUE
                                                 ? reinterpret_cast<const clap_event_param_value*> (e)->value
                                                 : -1.0);
                                return true;
                            }};
};
} // namespace

// What a full host list refuses waits for the next drain, in order; past the queue's capacity
// changes are dropped, the oldest kept, and a gesture begun still ends.
TEST (ClapFormat, OwnChangesWaitWhenRefusedAndOverflowDropsTheNewest)
{
    RavokDistortionProcessor processor;
    formats::HostValueBridge bridge (processor, processor.parameters);
    int wakes = 0;
    clap::ClapOutEvents events (bridge, [&] { ++wakes; });
    auto& mix = *processor.parameters.getParameter ("mix");

    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.25f);
    mix.endChangeGesture();
    EXPECT_EQ (wakes, 3);

    LimitedList host;
    host.room = 2;
    events.drainInto (&host.list);
    host.room = 10;
    events.drainInto (&host.list);
    EXPECT_EQ (host.taken, (std::vector<std::pair<std::uint16_t, double>>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, -1.0},
                                                                          {CLAP_EVENT_PARAM_VALUE, 0.25},
                                                                          {CLAP_EVENT_PARAM_GESTURE_END, -1.0}}));

    mix.beginChangeGesture();
    for (int i = 0; i < clap::ClapOutEvents::capacity + 100; ++i)
        mix.setValueNotifyingHost ((float) (i % 100) / 100.0f);
    mix.endChangeGesture();

    LimitedList all;
    all.room = clap::ClapOutEvents::capacity * 2;
    events.drainInto (&all.list);
    const auto values = clap::ClapOutEvents::capacity - clap::ClapOutEvents::gestureReserve - 1;
    ASSERT_EQ (all.taken.size(), (size_t) values + 2);
    EXPECT_EQ (all.taken.front().first, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (all.taken[1].second, 0.0);
    EXPECT_NEAR (all.taken[(size_t) values].second, (double) ((values - 1) % 100) / 100.0, 1.0e-6)
        << "the oldest changes were not the ones kept";
    EXPECT_EQ (all.taken.back().first, CLAP_EVENT_PARAM_GESTURE_END) << "a gesture begun did not end";
}
