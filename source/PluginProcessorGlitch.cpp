#include "PluginProcessor.h"
#include "dsp/StepClock.h"

#include <algorithm>
#include <cmath>

// The step clock and the glitch sequencer's wiring: where each step begins, which effects start
// and which are active; the effects themselves are the glitch stage's.
void RavokDistortionProcessor::updateStepPosition (const juce::AudioPlayHead::PositionInfo& position, int)
{
    if (const auto bpm = position.getBpm();
        bpm.hasValue() && nebrisk::stepclock::isUsableTempo (currentSampleRate, *bpm))
        currentBpm = *bpm;

    samplesPerStep = nebrisk::stepclock::safeSamplesPerStep (currentSampleRate, currentBpm);
    stepTimeline.setSamplesPerStep (samplesPerStep);

    // The host's position when it plays and gives one; otherwise the own clock counts on.
    if (const auto ppq = position.getPpqPosition(); position.getIsPlaying() && ppq.hasValue() && std::isfinite (*ppq))
        stepTimeline.followHost (*ppq, position.getTimeInSamples());
    else
        stepTimeline.runFreely();
}

void RavokDistortionProcessor::startStepBeginningNow()
{
    const auto step = stepTimeline.enterStep();
    currentStep.store (step);

    const auto starting = pattern.rowsStartingAt (step);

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
    const bool on = glitchOnParam->load() > 0.5f && block.getNumChannels() >= 2;
    const auto chaos = chaosAmount();
    const auto numSamples = (int) block.getNumSamples();
    int done = 0;

    // In pieces split where steps begin, so each step's effects start on its own sample.
    do
    {
        while (stepTimeline.stepBeginsNow())
            startStepBeginningNow();

        const auto length = stepTimeline.samplesToNextStep (numSamples - done);

        // Which rows have a block covering the current step (before the first step: step 0).
        const auto active = on ? pattern.rowsActiveAt (std::max (0, currentStep.load())) : 0;
        activeGlitches.store (active);

        auto piece = block.getSubBlock ((size_t) done, (size_t) length);
        juce::dsp::ProcessContextReplacing<float> context (piece);
        context.isBypassed = !on;
        glitchStage.process (context, active, chaos);

        stepTimeline.advance (length);
        done += length;
    } while (done < numSamples);
}
