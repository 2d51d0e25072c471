#pragma once

#include "NonFinite.h"

#include <cmath>

/** Whole-block passes of the processor, two channels at a time. Each gives the same bits as
    the plain loops it stands for: the RMS sums are juce::AudioBuffer::getRMSLevel's (float
    squares summed in order into a double), only the left and right sums run side by side, so
    their additions overlap instead of waiting on each other. */
namespace nebrisk::blockops
{
struct StereoLevels
{
    float left = 0.0f;
    float right = 0.0f;
};

inline float rmsFromSum (double sum, int numSamples) noexcept
{
    return static_cast<float> (std::sqrt (sum / numSamples));
}

/** getRMSLevel of both channels. */
inline StereoLevels rms (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return {};

    double sumLeft = 0.0, sumRight = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        sumLeft += l * l;
        sumRight += r * r;
    }

    return {rmsFromSum (sumLeft, numSamples), rmsFromSum (sumRight, numSamples)};
}

/** Copies both channels to the dry buffer and returns their getRMSLevel, in one pass. */
inline StereoLevels copyWithRms (const float* left, const float* right, float* dryLeft, float* dryRight,
                                 int numSamples) noexcept
{
    if (numSamples <= 0)
        return {};

    double sumLeft = 0.0, sumRight = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        dryLeft[i] = l;
        dryRight[i] = r;
        sumLeft += l * l;
        sumRight += r * r;
    }

    return {rmsFromSum (sumLeft, numSamples), rmsFromSum (sumRight, numSamples)};
}

/** wet = (wet * mix + dry * (1 - mix)) * gain, then what nonfinite::scrub does to the result:
    NaN and infinities become silence, and the return value says whether there were any. */
inline bool mixAndScrub (float* wet, const float* dry, int numSamples, float mix, float gain) noexcept
{
    const auto dryAmount = 1.0f - mix;
    bool found = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mixed = (wet[i] * mix + dry[i] * dryAmount) * gain;
        wet[i] = mixed;
        found |= !nonfinite::isFinite (mixed);
    }

    if (found)
        for (int i = 0; i < numSamples; ++i)
            wet[i] = nonfinite::isFinite (wet[i]) ? wet[i] : 0.0f;

    return found;
}
} // namespace nebrisk::blockops
