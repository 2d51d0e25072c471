#include "PluginProcessor.h"
#include "dsp/StepClock.h"

#include <algorithm>
#include <cmath>

// The step clock and the glitch sequencer's wiring: which step plays, which effects start
// and which are active; the effects themselves are the glitch stage's.
namespace
{
/** Non-negative remainder for step arithmetic. */
inline int wrapStep (int step) noexcept
{
    const auto r = step % RavokDistortionProcessor::numSteps;
    return r < 0 ? r + RavokDistortionProcessor::numSteps : r;
}
} // namespace

void RavokDistortionProcessor::updateStepPosition (const juce::AudioPlayHead::PositionInfo& position, int numSamples)
{
    if (const auto bpm = position.getBpm();
        bpm.hasValue() && nebrisk::stepclock::isUsableTempo (currentSampleRate, *bpm))
        currentBpm = *bpm;

    samplesPerStep = nebrisk::stepclock::safeSamplesPerStep (currentSampleRate, currentBpm);

    const auto ppq = position.getPpqPosition();

    if (position.getIsPlaying() && ppq.hasValue() && std::isfinite (*ppq))
    {
        const auto step = nebrisk::stepclock::stepForPpq (*ppq);
        currentStep.store (step);

        if (step == stepIndex)
            return;

        stepIndex = step;
    }
    else
    {
        stepSampleCounter += numSamples;

        if (stepSampleCounter < samplesPerStep)
            return;

        // Advance by every whole step elapsed, so blocks longer than a step keep time.
        const auto stepsElapsed = std::floor (stepSampleCounter / samplesPerStep);
        stepSampleCounter -= stepsElapsed * samplesPerStep;

        const auto advance = (int) std::fmod (stepsElapsed, (double) numSteps);
        stepIndex = wrapStep (stepIndex + advance);
        currentStep.store (stepIndex);
    }

    const auto starting = pattern.rowsStartingAt (stepIndex);

    for (int row = 0; row < numGlitchRows; ++row)
        if ((starting & (1 << row)) != 0)
            initGlitchEffect (row);
}

void RavokDistortionProcessor::initGlitchEffect (int row)
{
    glitchStage.start (row, chaosAmount());
}

void RavokDistortionProcessor::runGlitchStage (juce::dsp::AudioBlock<float> block)
{
    // Which rows have a block covering the current step (before the first step: step 0).
    const bool on = parameterValues.glitchOn() > 0.5f && block.getNumChannels() >= 2;
    const auto active = on ? pattern.rowsActiveAt (std::max (0, currentStep.load())) : 0;
    activeGlitches.store (active);

    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = !on;
    glitchStage.process (context, active, chaosAmount());
}
