#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** The position the step clock reads in the CLAP build.

    The CLAP wrapper fills JUCE's position from the host's transport at the start of each block,
    but derives the time in samples by truncating seconds times the rate: the host's seconds are
    fixed point, a hair short of the exact value, so sample 512 arrives as 511 and every step
    would begin a sample early. The time in samples is taken again from the seconds, rounded to
    the nearest sample. Everything else passes as the wrapper gave it. */
namespace nebrisk::host
{
inline juce::AudioPlayHead::PositionInfo clapPosition (juce::AudioPlayHead::PositionInfo position,
                                                       double sampleRate) noexcept
{
    if (const auto seconds = position.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        position.setTimeInSamples ((juce::int64) std::llround (*seconds * sampleRate));

    return position;
}
} // namespace nebrisk::host
