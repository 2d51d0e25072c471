#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace nebrisk
{
/** A host playing from quarter note 0 at a fixed tempo, as an offline render does: the caller
    moves samplePosition to each block's first sample. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double sampleRate = 44100.0;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        return info;
    }
};
} // namespace nebrisk
