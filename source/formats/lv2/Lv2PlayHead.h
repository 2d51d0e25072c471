#pragma once

#include "Lv2Numbers.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lv2/atom/atom.h>

/** The play head the LV2 wrapper gives the processor: the host's time:Position message of the
    current run, read as JUCE's LV2 client read it (the processor's position adapter carries it
    across runs), and nothing in a run without one. Real-time safe. */
namespace nebrisk::lv2
{
class Lv2PlayHead : public juce::AudioPlayHead
{
public:
    Lv2PlayHead (const LV2_URID_Map&, double sampleRate);

    /** Reads an event's body if it is a time:Position object; anything else is left alone. */
    void read (const LV2_Atom& body) noexcept;

    /** The message has been given to the processor (at the start of a run, or after its first piece). */
    void forget() noexcept { info = juce::nullopt; }

    juce::Optional<PositionInfo> getPosition() const override { return info; }

private:
    NumberTypes numbers;
    double sampleRate;
    LV2_URID object, blank, position, frame, speed, bar, beat, beatUnit, beatsPerBar, beatsPerMinute;
    juce::Optional<PositionInfo> info;
};
} // namespace nebrisk::lv2
