#pragma once

#include <cmath>

/** Pure arithmetic of the 16-step sequencer clock (one step = one sixteenth note). */
namespace nebrisk::stepclock
{
constexpr int numSteps = 16;

inline double samplesPerStep (double sampleRate, double bpm) noexcept
{
    return sampleRate * 60.0 / (bpm * 4.0);
}

/** The step playing at a host quarter-note position; the cycle is anchored at position 0,
    and pre-roll (negative positions) counts back from step 15. */
inline int stepForPpq (double ppq) noexcept
{
    const auto sixteenths = ppq * 4.0;
    auto r = std::fmod (sixteenths, (double) numSteps);

    if (r < 0.0)
        r += numSteps;

    return ((int) r) % numSteps;
}

/** The shortest step the clock runs: a tempo whose step would last less than a sample (or
    whose arithmetic overflows to a step of zero) is a bad tempo, not a faster clock. */
constexpr double minSamplesPerStep = 1.0;

/** A usable host tempo: positive and finite. */
inline bool isUsableTempo (double bpm) noexcept
{
    return bpm > 0.0 && std::isfinite (bpm);
}

/** A usable host tempo that also gives a step of at least a sample at this rate. */
inline bool isUsableTempo (double sampleRate, double bpm) noexcept
{
    const auto length = samplesPerStep (sampleRate, bpm);
    return isUsableTempo (bpm) && std::isfinite (length) && length >= minSamplesPerStep;
}

/** The step length the clock counts with: never zero, negative or NaN, whatever the rate (a
    zero rate from a host would otherwise leave the counter at inf x 0 for good). */
inline double safeSamplesPerStep (double sampleRate, double bpm) noexcept
{
    const auto length = samplesPerStep (sampleRate, bpm);
    return length >= minSamplesPerStep && std::isfinite (length) ? length : minSamplesPerStep;
}
} // namespace nebrisk::stepclock
