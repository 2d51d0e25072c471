#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Keeps NaN and infinity out of the signal chain. One such sample reaching the oversampler's
    or a filter's state leaves it NaN for good, and the capture ring would replay it for
    seconds; a host can pass them on from a faulty source, and a huge finite input can
    overflow to infinity in the drive stage. */
namespace nebrisk::sanitise
{
/** Replaces every NaN and infinite sample with 0; true when there was one. */
bool replaceNonFinite (float* samples, int numSamples) noexcept;

/** The same for the first numChannels channels of a buffer (all of them by default). */
bool replaceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels = -1) noexcept;
} // namespace nebrisk::sanitise
