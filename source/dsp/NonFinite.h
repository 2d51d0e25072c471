#pragma once

#include <cstdint>
#include <cstring>

/** Guards against NaN and infinity: one bad sample from a host would otherwise stay in the
    oversampler's and the filters' state, and in the capture ring, for good. */
namespace nebrisk::nonfinite
{
inline bool isFinite (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

/** Replaces every NaN or infinity with silence; returns whether there was any. */
inline bool scrub (float* samples, int numSamples) noexcept
{
    bool found = false;

    for (int i = 0; i < numSamples; ++i)
        found |= !isFinite (samples[i]);

    if (found)
        for (int i = 0; i < numSamples; ++i)
            samples[i] = isFinite (samples[i]) ? samples[i] : 0.0f;

    return found;
}
} // namespace nebrisk::nonfinite
