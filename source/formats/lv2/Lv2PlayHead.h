#pragma once

#include "Lv2Numbers.h"
#include "Lv2PositionAdapter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lv2/atom/atom.h>

#include <utility>

/** The play head the LV2 wrapper gives the processor: a complete position for every piece of a
    run, from the host's time:Position messages carried across runs by Lv2PositionAdapter (read
    as JUCE's LV2 client read them, so that a session plays as it did). Every run moves it on:
    a piece the processor runs through `nextPiece`, a run it does not see through `skip`, so a
    message sent in a bypassed or empty run is not lost. Real-time safe. */
namespace nebrisk::lv2
{
class Lv2PlayHead : public juce::AudioPlayHead
{
public:
    Lv2PlayHead (const LV2_URID_Map&, double sampleRate);

    /** Reads an event's body if it is a time:Position object; anything else is left alone. The
        last message of a run counts. */
    void read (const LV2_Atom& body) noexcept;

    /** The position for the next numSamples the processor runs (ProcessRunner's beforePiece). */
    void nextPiece (int numSamples) noexcept { position = adapter.next (std::exchange (message, {}), numSamples); }

    /** A run the processor does not see: its message is taken, the transport moves on. */
    void skip (int numSamples) noexcept { adapter.next (std::exchange (message, {}), numSamples); }

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    NumberTypes numbers;
    double sampleRate;
    LV2_URID object, blank, positionType, frame, speed, bar, beat, beatUnit, beatsPerBar, beatsPerMinute;
    juce::Optional<PositionInfo> message, position;
    Lv2PositionAdapter adapter;
};
} // namespace nebrisk::lv2
