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

/** wet = (wet * mix + dry * (1 - mix)) * gain, then what nonfinite::scrub does to the result:
    NaN and infinities become silence, and the return value says whether there were any. */
inline bool mixAndScrub (float* wet, const float* dry, int numSamples, float mix, float gain) noexcept
{
    const auto dryAmount = 1.0f - mix;

    for (int i = 0; i < numSamples; ++i)
        wet[i] = (wet[i] * mix + dry[i] * dryAmount) * gain;

    return nonfinite::scrub (wet, numSamples);
}

/** mixAndScrub's mix and check for a stereo pair, fed one filtered pair at a time (the
    processor's filter loop hands each pair straight on), and the input levels getRMSLevel would give, summed from the dry copy
    in the same pass. Non-finite results are only reported, not replaced: the processor then
    silences the whole block. */
class StereoMixer
{
public:
    StereoMixer (float* wetLeft, float* wetRight, const float* dryLeftIn, const float* dryRightIn, float mixAmount,
                 float outputGain) noexcept
        : left (wetLeft)
        , right (wetRight)
        , dryLeft (dryLeftIn)
        , dryRight (dryRightIn)
        , mix (mixAmount)
        , dryAmount (1.0f - mixAmount)
        , gain (outputGain)
    {
    }

    void operator() (int i, float filteredLeft, float filteredRight) noexcept
    {
        const auto dl = dryLeft[i];
        const auto dr = dryRight[i];
        sumLeft += dl * dl;
        sumRight += dr * dr;

        const auto l = (filteredLeft * mix + dl * dryAmount) * gain;
        const auto r = (filteredRight * mix + dr * dryAmount) * gain;
        left[i] = l;
        right[i] = r;
        found |= !(nonfinite::isFinite (l) && nonfinite::isFinite (r));
    }

    StereoLevels inputLevels (int numSamples) const noexcept
    {
        if (numSamples <= 0)
            return {};

        return {rmsFromSum (sumLeft, numSamples), rmsFromSum (sumRight, numSamples)};
    }

    bool foundNonFinite() const noexcept { return found; }

private:
    float* left;
    float* right;
    const float* dryLeft;
    const float* dryRight;
    float mix, dryAmount, gain;
    double sumLeft = 0.0, sumRight = 0.0;
    bool found = false;
};
} // namespace nebrisk::blockops
