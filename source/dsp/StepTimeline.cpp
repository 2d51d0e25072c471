#include "dsp/StepTimeline.h"
#include "dsp/StepClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nebrisk::stepclock
{
namespace
{
/** A position this close below a whole sixteenth counts as on it: host positions and step
    lengths carry rounding, and without this a boundary that falls exactly on a sample could
    land a sample early or late depending on where the block began. Far below any spacing
    that real tempos and rates put between a boundary and its nearest sample. */
constexpr double boundaryTolerance = 1.0e-9;

/** A host position this far or less short of the sixteenth already entered is a tempo ramp's
    rounding, not a relocation: a host that gives the tempo at a block's first sample moves the
    position on at the wrong speed within the block, so the next block's position can fall a
    little behind where the block ended. The error grows with the ramp's steepness and the
    square of the block's length: 160 to 80 BPM in 2 s puts it at 0.04 of a step with
    8192-sample blocks at 48 kHz, so a quarter covers ramps several times as steep at that size.
    A jump back that lands less than a quarter short of the step just begun is taken for a ramp
    (the step goes on rather than begin again); one further back, or short of a step begun in an
    earlier block (a loop back), begins its step anew. */
constexpr double rampTolerance = 0.25;

/** No step begins this far ahead: the arithmetic never overflows. */
constexpr juce::int64 farAway = juce::int64 (1) << 62;

juce::int64 firstSampleAtOrAfter (double position) noexcept
{
    const auto sample = std::ceil (position);

    if (!(sample < (double) farAway))
        return farAway;

    return sample > (double) -farAway ? (juce::int64) sample : -farAway;
}

int wrap (double sixteenth) noexcept
{
    auto r = std::fmod (sixteenth, (double) numSteps);

    if (r < 0.0)
        r += numSteps;

    return ((int) r) % numSteps;
}
} // namespace

void StepTimeline::reset (double samplesPerStep) noexcept
{
    source = Source::none;
    currentStepIndex = -1;
    stepLength = std::max (samplesPerStep, minSamplesPerStep);
    offset = 0;
    phaseAtAnchor = 0.0;
    samplesSinceAnchor = 0;
    stepsSinceAnchor = 0;
    nextOwnStart = std::max<juce::int64> (0, firstSampleAtOrAfter (ownStart (1)));
}

double StepTimeline::ownStart (juce::int64 boundary) const noexcept
{
    return ((double) boundary - phaseAtAnchor - boundaryTolerance) * stepLength;
}

void StepTimeline::setSamplesPerStep (double samplesPerStep) noexcept
{
    const auto length = std::max (samplesPerStep, minSamplesPerStep);

    if (length == stepLength || !std::isfinite (length))
        return;

    // Re-anchor here, keeping how far into its step the own clock is.
    const auto phase = phaseAtAnchor + (double) samplesSinceAnchor / stepLength - (double) stepsSinceAnchor;
    phaseAtAnchor = std::isfinite (phase) ? std::clamp (phase, 0.0, 1.0) : 0.0;
    samplesSinceAnchor = 0;
    stepsSinceAnchor = 0;
    stepLength = length;
    nextOwnStart = std::max<juce::int64> (0, firstSampleAtOrAfter (ownStart (1)));
}

juce::int64 StepTimeline::hostBoundaryAfter (double sixteenth) const noexcept
{
    // Out where a sixteenth is no longer a whole number apart, the position cannot be split.
    if (!(std::abs (sixteenth) < 0x1p52))
        return farAway;

    const auto next = firstSampleAtOrAfter ((sixteenth + 1.0 - boundaryTolerance) * stepLength - hostStart);
    return std::max (next, offset + 1);
}

void StepTimeline::followHost (double ppq, const juce::Optional<juce::int64>& sampleTime) noexcept
{
    // The sixteenth the previous block entered, if it followed the host and began before it.
    const auto enteredSixteenth = hostSixteenth;
    const auto enteredInLastBlock =
        source == Source::host && currentStepIndex == wrap (enteredSixteenth) && positionSixteenth < enteredSixteenth;

    source = Source::host;
    offset = 0;

    const auto sixteenths = ppq * 4.0;
    constexpr double agreement = 0.01;

    // In pre-roll JUCE 7.0.5's VST3 wrapper clamps the sample time to 0 while the musical
    // position is already negative: a 0 there says nothing about where the block lies.
    const auto trustSampleTime = sampleTime.hasValue() && !(*sampleTime == 0 && sixteenths < 0.0);
    auto position = sixteenths;

    if (const auto fromSampleTime = trustSampleTime ? (double) *sampleTime / stepLength : 0.0;
        trustSampleTime && std::abs (fromSampleTime - sixteenths) < agreement)
    {
        hostStart = (double) *sampleTime;
        position = fromSampleTime;
    }
    else
    {
        hostStart = sixteenths * stepLength;
    }

    positionSixteenth = std::floor (position + boundaryTolerance);
    hostSixteenth = positionSixteenth;

    // Just short of the sixteenth the last block entered: stay on it, and place its end from the
    // new position rather than begin it a second time a few samples on.
    if (enteredInLastBlock && positionSixteenth == enteredSixteenth - 1.0 &&
        position > enteredSixteenth - rampTolerance)
        hostSixteenth = enteredSixteenth;

    nextHostStart = hostBoundaryAfter (hostSixteenth);
}

void StepTimeline::runFreely() noexcept
{
    source = Source::own;
    offset = 0;
}

bool StepTimeline::stepBeginsNow() const noexcept
{
    switch (source)
    {
        case Source::host:
            return offset == nextHostStart || wrap (hostSixteenth) != currentStepIndex;
        case Source::own:
            return samplesSinceAnchor == nextOwnStart;
        case Source::none:
            break;
    }

    return false;
}

int StepTimeline::enterStep() noexcept
{
    if (source == Source::host)
    {
        if (offset == nextHostStart)
        {
            hostSixteenth += 1.0;
            nextHostStart = hostBoundaryAfter (hostSixteenth);
        }

        currentStepIndex = wrap (hostSixteenth);
    }
    else if (source == Source::own)
    {
        currentStepIndex = (currentStepIndex + 1) % numSteps;
        ++stepsSinceAnchor;
        nextOwnStart = std::max (firstSampleAtOrAfter (ownStart (stepsSinceAnchor + 1)), samplesSinceAnchor + 1);
    }

    return currentStepIndex;
}

int StepTimeline::samplesToNextStep (int limit) const noexcept
{
    auto distance = (juce::int64) limit;

    if (source == Source::host)
        distance = nextHostStart - offset;
    else if (source == Source::own)
        distance = nextOwnStart - samplesSinceAnchor;

    return (int) std::clamp<juce::int64> (distance, 0, limit);
}

void StepTimeline::advance (int numSamples) noexcept
{
    offset += numSamples;

    if (source == Source::own)
        samplesSinceAnchor += numSamples;
}

double StepTimeline::samplesIntoStep() const noexcept
{
    const auto stepStart = stepsSinceAnchor == 0 ? -phaseAtAnchor * stepLength
                                                 : (double) firstSampleAtOrAfter (ownStart (stepsSinceAnchor));
    return (double) samplesSinceAnchor - stepStart;
}
} // namespace nebrisk::stepclock
