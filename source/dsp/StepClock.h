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

/** A usable host tempo: positive and finite. */
inline bool isUsableTempo (double bpm) noexcept
{
    return bpm > 0.0 && std::isfinite (bpm);
}
} // namespace nebrisk::stepclock
