#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace nebrisk
{
/** Fills the whole buffer, one channel after the other, with uniform noise in
    [-amplitude, amplitude) from the given generator. The tests and tools all feed the plug-in
    this noise, so a seed gives the same samples wherever it is used. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}
} // namespace nebrisk
