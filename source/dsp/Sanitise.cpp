/*
 * Zeroes every NaN and infinite float, either in one span or across a buffer's leading channels;
 * the buffer form runs the span form over each channel and ORs the results.
 */
#include "Sanitise.h"

#include <cmath>

namespace nebrisk::sanitise
{
bool replaceNonFinite (float* samples, int numSamples) noexcept
{
    bool found = false;

    for (int i = 0; i < numSamples; ++i)
    {
        if (!std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            found = true;
        }
    }

    return found;
}

bool replaceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A negative count means every channel; a larger one is capped, so 5 on a stereo buffer visits
    // 2.
    const auto channels = numChannels < 0 ? buffer.getNumChannels() : std::min (numChannels, buffer.getNumChannels());
    bool found = false;

    // The call stands before || found, so an earlier hit never short-circuits the scan of later
    // channels.
    for (int ch = 0; ch < channels; ++ch)
        found = replaceNonFinite (buffer.getWritePointer (ch), buffer.getNumSamples()) || found;

    return found;
}
} // namespace nebrisk::sanitise
