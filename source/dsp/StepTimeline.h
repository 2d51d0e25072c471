#pragma once

#include <juce_core/juce_core.h>

/** Where, inside a block, each new step of the sequencer begins.

    A block either follows the host (its quarter-note position at the first sample, moving on at
    the block's tempo) or runs on the own clock (a running count of samples from an anchor, so
    the phase stays exact over hours and does not depend on how the samples were split into
    blocks). Before the first block no step begins.

    The caller walks the block: while `stepBeginsNow()`, `enterStep()`; then it processes
    `samplesToNextStep()` samples (or what is left of the block) and calls `advance()`. Every
    call is a few arithmetic operations: no allocation, no lock. */
namespace nebrisk::stepclock
{
class StepTimeline
{
public:
    /** Forgets every step: no step yet, and the own clock counts from zero. */
    void reset (double samplesPerStep) noexcept;

    /** The step length of the own clock and of the host's tempo for the coming block; a new
        length keeps the own clock's phase within the step it is in. At least one sample. */
    void setSamplesPerStep (double samplesPerStep) noexcept;

    /** The coming block follows the host: its first sample is at quarter note `ppq`, and at
        `sampleTime` samples into the song when the host tells. Where the sample time at the
        step length puts the block within a hundredth of a sixteenth of `ppq` (a song at one
        tempo), the steps are placed from the sample time: hosts round their musical position
        (Ardour to 1/1920 of a beat, several samples), their sample time is exact. A sample
        time of 0 with a negative position is not trusted (JUCE 7.0.5's VST3 wrapper clamps
        pre-roll's sample time to 0).

        A position that falls short of the sixteenth the clock entered in the previous block by
        less than a quarter of a step (a tempo ramp moves the host on faster or slower than the
        block's tempo) stays on that step, its end placed from the new position; one further back
        is a relocation, and the step it lands in begins anew. */
    void followHost (double ppq, const juce::Optional<juce::int64>& sampleTime) noexcept;

    /** The coming block runs on the own clock. */
    void runFreely() noexcept;

    /** True when a step begins at the current sample (a new sixteenth, or a host position that
        is not the step the clock is on). */
    bool stepBeginsNow() const noexcept;

    /** Enters the step that begins at the current sample and returns it (0 to 15). */
    int enterStep() noexcept;

    /** Samples from the current one to the next step's first sample, at most `limit`. */
    int samplesToNextStep (int limit) const noexcept;

    /** Moves on by samples that hold no step start after the current sample. */
    void advance (int numSamples) noexcept;

    /** The step the clock is on, or -1 before the first. */
    int stepIndex() const noexcept { return currentStepIndex; }

    /** Samples the own clock has counted since its current step began. */
    double samplesIntoStep() const noexcept;

private:
    enum class Source
    {
        none,
        host,
        own
    };

    double ownStart (juce::int64 boundary) const noexcept;
    juce::int64 hostBoundaryAfter (double sixteenth) const noexcept;

    Source source = Source::none;
    int currentStepIndex = -1;
    double stepLength = 1.0;
    juce::int64 offset = 0; // samples into the current block

    // Host: how many samples from the song's sixteenth 0 the block's first sample lies, the
    // sixteenth the current sample lies in (whole, unwrapped) and where the next one begins.
    double hostStart = 0.0;
    double hostSixteenth = 0.0;
    double positionSixteenth = 0.0; // the sixteenth the host put the block's first sample in
    juce::int64 nextHostStart = 0;

    // Own clock: the phase within a step at the anchor, samples and steps since, and where the
    // next step begins, all counted from the anchor.
    double phaseAtAnchor = 0.0;
    juce::int64 samplesSinceAnchor = 0;
    juce::int64 stepsSinceAnchor = 0;
    juce::int64 nextOwnStart = 0;
};
} // namespace nebrisk::stepclock
