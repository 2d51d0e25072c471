#include "PluginProcessor.h"
#include "dsp/StepClock.h"

#include <algorithm>
#include <cmath>

// The step clock and the glitch sequencer: which step plays, the start of an effect, and the
// per-sample effect chain on the capture ring.
namespace
{
constexpr int stutterRow = 0;
constexpr int tapeStopRow = 1;
constexpr int crushRow = 2;
constexpr int reverseRow = 3;
constexpr int gateRow = 4;

/** Non-negative remainder, so ring indexes stay in range whatever the operands; the usual
    case, one ring length below zero at most, costs no division. */
inline int wrapIndex (int index, int size) noexcept
{
    if (index >= 0 && index < size)
        return index;

    if (index < 0 && index >= -size)
        return index + size;

    const auto r = index % size;
    return r < 0 ? r + size : r;
}

inline int nextSlot (int slot) noexcept
{
    return slot + 1 == RavokDistortionProcessor::captureSize ? 0 : slot + 1;
}

inline int previousSlot (int slot) noexcept
{
    return slot == 0 ? RavokDistortionProcessor::captureSize - 1 : slot - 1;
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
        stepIndex = wrapIndex (stepIndex + advance, numSteps);
        currentStep.store (stepIndex);
    }

    for (int row = 0; row < numGlitchRows; ++row)
        if (glitchPattern[row][stepIndex].load() >= 1)
            initGlitchEffect (row);
}

void RavokDistortionProcessor::initGlitchEffect (int row)
{
    switch (row)
    {
        case stutterRow:
        {
            const auto chaos = chaosAmount();
            const auto maxLength = (int) ((1.0 - 0.8 * chaos) * currentSampleRate * 0.08);
            // The window must fit the ring, whatever the sample rate.
            const auto range = std::min (std::max (maxLength, 200), captureSize - 1) - 100;
            stutterLength = random.nextInt (range) + 100;
            stutterReadPos = wrapIndex (captureWritePos - stutterLength, captureSize);
            break;
        }

        case tapeStopRow:
            tapeSpeed = 1.0f;
            tapePosition = 0.0f;
            break;

        case crushRow:
        {
            const auto chaos = chaosAmount();
            const auto u = random.nextFloat();
            crushBits = 1.0f + u * (1.0f + 6.0f * (1.0f - chaos));
            break;
        }

        case reverseRow:
            reverseReadPos = wrapIndex (captureWritePos + captureSize - 1, captureSize);
            break;

        case gateRow:
        {
            const auto chaos = chaosAmount();
            const auto maxPeriod = (int) ((1.0 - 0.7 * chaos) * currentSampleRate * 0.04);
            gatePeriod = 50 + random.nextInt (std::max (maxPeriod, 1));
            gateCounter = 0;
            gateOpen = true;
            break;
        }

        default:
            break;
    }
}

//==============================================================================
void RavokDistortionProcessor::runGlitchStage (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (glitchOnParam->load() <= 0.5f || numChannels < 2)
    {
        if (numChannels >= 2)
        {
            const auto* left = buffer.getReadPointer (0);
            const auto* right = buffer.getReadPointer (1);

            for (int i = 0; i < numSamples; ++i)
            {
                captureBuffer[0][captureWritePos] = left[i];
                captureBuffer[1][captureWritePos] = right[i];
                captureWritePos = nextSlot (captureWritePos);
            }
        }
        else
        {
            captureWritePos = (int) (((juce::int64) captureWritePos + numSamples) % captureSize);
        }

        activeGlitches.store (0);
        return;
    }

    // Which rows have a block covering the current step (before the first step: step 0).
    const auto step = std::max (0, currentStep.load());
    int mask = 0;

    for (int row = 0; row < numGlitchRows; ++row)
    {
        for (int c = 0; c <= step; ++c)
        {
            const auto length = glitchPattern[row][c].load();

            if (length >= 1 && length > step - c)
            {
                mask |= 1 << row;
                break;
            }
        }
    }

    activeGlitches.store (mask);

    const bool stutterOn = (mask & (1 << stutterRow)) != 0;
    const bool tapeStopOn = (mask & (1 << tapeStopRow)) != 0;
    const bool crushOn = (mask & (1 << crushRow)) != 0;
    const bool reverseOn = (mask & (1 << reverseRow)) != 0;
    const bool gateOn = (mask & (1 << gateRow)) != 0;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // The bit depth only changes when an effect starts, never inside a block.
    const auto crushLevels = crushOn ? std::pow (2.0f, crushBits) : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        captureBuffer[0][captureWritePos] = left[i];
        captureBuffer[1][captureWritePos] = right[i];
        captureWritePos = nextSlot (captureWritePos);

        if (stutterOn)
        {
            left[i] = captureBuffer[0][stutterReadPos];
            right[i] = captureBuffer[1][stutterReadPos];
            stutterReadPos = nextSlot (stutterReadPos);

            if (stutterLength >= 1)
            {
                const auto windowStart = wrapIndex (captureWritePos - stutterLength, captureSize);
                const auto windowEnd = wrapIndex (windowStart + stutterLength, captureSize);

                if (windowEnd > windowStart)
                {
                    if (stutterReadPos >= windowEnd)
                        stutterReadPos = windowStart;
                }
                else if (stutterReadPos >= windowEnd && stutterReadPos < windowStart)
                {
                    stutterReadPos = windowStart;
                }
            }
        }

        if (tapeStopOn)
        {
            tapeSpeed = std::max (tapeSpeed * (0.9997f - 0.0005f * chaosAmount()), 0.001f);
            tapePosition += tapeSpeed;
            const auto k = wrapIndex (captureWritePos - (int) tapePosition, captureSize);
            const auto gain = std::min (2.0f * tapeSpeed, 1.0f);
            left[i] = captureBuffer[0][k] * gain;
            right[i] = captureBuffer[1][k] * gain;
        }

        if (crushOn)
        {
            left[i] = std::round (left[i] * crushLevels) / crushLevels;
            right[i] = std::round (right[i] * crushLevels) / crushLevels;
        }

        if (reverseOn)
        {
            left[i] = captureBuffer[0][reverseReadPos];
            right[i] = captureBuffer[1][reverseReadPos];
            reverseReadPos = previousSlot (reverseReadPos);
        }

        if (gateOn)
        {
            if (++gateCounter >= gatePeriod)
            {
                gateCounter = 0;
                gateOpen = !gateOpen;
            }

            if (!gateOpen)
            {
                left[i] = 0.0f;
                right[i] = 0.0f;
            }
        }
    }
}
