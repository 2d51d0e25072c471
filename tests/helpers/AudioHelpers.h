/*
 * Helpers that fill test audio buffers and check them. fillWith writes a per-channel, per-sample
 * function into every channel; fillSine builds on it, and allFinite and rms read the result.
 */
#pragma once

#include "Noise.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

/** Fills every channel with f (channel, sample index). */
inline void fillWith (juce::AudioBuffer<float>& buffer, const std::function<float (int, int)>& f)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, f (ch, i));
}

/* The phase is computed from startSample + i, so filling consecutive blocks with increasing
   startSample produces one continuous sine. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude,
                      int startSample = 0)
{
    fillWith (buffer,
              [=] (int, int i)
              {
                  return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                       (startSample + i) / sampleRate);
              });
}

using nebrisk::fillNoise;

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

inline float rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1)
{
    /* A negative num means from start to the end of the buffer. For example, start 100 in a
       512-sample buffer measures 412 samples. */
    if (num < 0)
        num = buffer.getNumSamples() - start;

    return buffer.getRMSLevel (channel, start, num);
}
