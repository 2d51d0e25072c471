/*
 * Keeps the last 96000 stereo samples in a ring and builds the glitch rows from it. prepare sets
 * the rate that start scales its lengths by. start is called as a row begins and places that row's
 * read head or draws its length, depth or period from chaos and the current write position.
 * process writes each sample into the ring before any row reads it. Rows then run in a fixed
 * order, each overwriting what earlier ones left, and every block is scrubbed of non-finite
 * samples at the end.
 */
#include "GlitchStage.h"

#include "dsp/NonFinite.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>

namespace nebrisk::glitch
{
namespace
{
/** Non-negative remainder, so ring indexes stay in range whatever the operands; the usual
    case, one ring length below zero at most, costs no division. */
inline int wrapIndex (int index, int size) noexcept
{
    // This covers an index already in range, or one below zero by at most one ring length, with no
    // division: -5 with size 96000 gives 95995.
    if (index >= 0 && index < size)
        return index;

    if (index < 0 && index >= -size)
        return index + size;

    // This handles an index farther off, as with a tape lag longer than the ring. C++'s remainder
    // keeps the dividend's sign, so a negative one is lifted by one size.
    const auto r = index % size;
    return r < 0 ? r + size : r;
}

inline int nextSlot (int slot) noexcept
{
    return slot + 1 == GlitchStage::captureSize ? 0 : slot + 1;
}

inline int previousSlot (int slot) noexcept
{
    return slot == 0 ? GlitchStage::captureSize - 1 : slot - 1;
}

/** The chaos amount an effect can use: a NaN would make the tape's speed and the crush depth NaN
    until the effect next starts, so anything not finite reads as none, and the rest is held to 0..1. */
inline float usableChaos (float chaos) noexcept
{
    return std::isfinite (chaos) ? juce::jlimit (0.0f, 1.0f, chaos) : 0.0f;
}
} // namespace

void GlitchStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = spec.maximumBlockSize;
    reset();
}

void GlitchStage::reset()
{
    captureWritePos = 0;
    tapeSpeed = 1.0f;
    gateCounter = 0;
    gateOpen = true;

    for (auto& channel : captureBuffer)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void GlitchStage::start (int row, float chaos)
{
    chaos = usableChaos (chaos);

    switch (row)
    {
        case stutterRow:
        {
            const auto maxLength = (int) ((1.0 - 0.8 * chaos) * sampleRate * 0.08);
            // The window must fit the ring, whatever the sample rate.
            const auto range = std::min (std::max (maxLength, 200), captureSize - 1) - 100;
            // nextInt gives 0..range-1, so the length is 100..range+99. At 48 kHz that is 100 to
            // 3839 samples at chaos 0 and 100 to 767 at chaos 1.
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
            const auto u = random.nextFloat();
            // nextFloat stays below 1, so bits run from 1 to just under 8 at chaos 0 and from 1 to
            // just under 2 at chaos 1.
            crushBits = 1.0f + u * (1.0f + 6.0f * (1.0f - chaos));
            break;
        }

        case reverseRow:
            // Adding captureSize keeps the sum non-negative, and it lands one slot behind the
            // write position, on the newest captured sample.
            reverseReadPos = wrapIndex (captureWritePos + captureSize - 1, captureSize);
            break;

        case gateRow:
        {
            // This is the length of each open or closed stretch: at 48 kHz, 50 to 1969 samples at
            // chaos 0 and 50 to 625 at chaos 1. The max with 1 keeps nextInt's argument positive.
            const auto maxPeriod = (int) ((1.0 - 0.7 * chaos) * sampleRate * 0.04);
            gatePeriod = 50 + random.nextInt (std::max (maxPeriod, 1));
            gateCounter = 0;
            gateOpen = true;
            break;
        }

        default:
            break;
    }
}

void GlitchStage::capture (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() < 2)
    {
        // Mono is not stored, but the write position still moves by the block length, summed in 64
        // bits, so it keeps time with the audio.
        captureWritePos = (int) (((juce::int64) captureWritePos + numSamples) % captureSize);
        return;
    }

    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        captureBuffer[0][captureWritePos] = left[i];
        captureBuffer[1][captureWritePos] = right[i];
        captureWritePos = nextSlot (captureWritePos);
    }
}

void GlitchStage::process (const juce::dsp::ProcessContextReplacing<float>& context, int activeRows,
                           float chaos) noexcept
{
    auto& block = context.getOutputBlock();
    jassert (block.getNumChannels() <= 2);
    jassert (block.getNumSamples() <= maximumBlockSize);

    // Pass-through blocks are still captured, so a row that starts later finds recent audio in the
    // ring.
    if (context.isBypassed || activeRows == 0 || block.getNumChannels() < 2)
    {
        capture (block);
        scrub (block);
        return;
    }

    chaos = usableChaos (chaos);

    const auto numSamples = (int) block.getNumSamples();
    const bool stutterOn = (activeRows & (1 << stutterRow)) != 0;
    const bool tapeStopOn = (activeRows & (1 << tapeStopRow)) != 0;
    const bool crushOn = (activeRows & (1 << crushRow)) != 0;
    const bool reverseOn = (activeRows & (1 << reverseRow)) != 0;
    const bool gateOn = (activeRows & (1 << gateRow)) != 0;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    // The bit depth only changes when an effect starts, never inside a block.
    const auto crushLevels = crushOn ? std::pow (2.0f, crushBits) : 1.0f;
    // At 0.9997 (chaos 0) the speed halves after about 2310 samples, which is where the gain
    // starts to fall, and it hits its 0.001 floor after about 23000.
    const auto tapeDecay = 0.9997f - 0.0005f * chaos;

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

            // The window is the last stutterLength slots, ending at the write position
            // (windowEnd). A head that leaves it jumps back to windowStart.
            if (stutterLength >= 1)
            {
                const auto windowStart = wrapIndex (captureWritePos - stutterLength, captureSize);
                const auto windowEnd = wrapIndex (windowStart + stutterLength, captureSize);

                // When the window straddles the ring's end, outside means from windowEnd up to
                // windowStart. Write position 50 with length 100 gives 95950..49, and a head at 60
                // returns to 95950.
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
            // tapePosition is the lag behind the write head, so the read point moves on by 1 -
            // tapeSpeed slots per sample.
            tapeSpeed = std::max (tapeSpeed * tapeDecay, 0.001f);
            tapePosition += tapeSpeed;
            const auto k = wrapIndex (captureWritePos - (int) tapePosition, captureSize);
            const auto gain = std::min (2.0f * tapeSpeed, 1.0f);
            left[i] = captureBuffer[0][k] * gain;
            right[i] = captureBuffer[1][k] * gain;
        }

        // With REVERSE on, the crushed sample would be replaced straight after.
        if (crushOn && !reverseOn)
        {
            // With 3 bits there are 8 levels: 0.3 scales to 2.4, rounds to 2 and leaves as 0.25.
            left[i] = rounding::halfAwayFromZero (left[i] * crushLevels) / crushLevels;
            right[i] = rounding::halfAwayFromZero (right[i] * crushLevels) / crushLevels;
        }

        if (reverseOn)
        {
            left[i] = captureBuffer[0][reverseReadPos];
            right[i] = captureBuffer[1][reverseReadPos];
            reverseReadPos = previousSlot (reverseReadPos);
        }

        if (gateOn)
        {
            // The counter is raised before the test, so with gatePeriod 50, samples 1 to 49 pass
            // and the 50th is the first muted. The gate runs last, so it silences every earlier
            // row.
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

    scrub (block);
}

void GlitchStage::scrub (const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        nonfinite::scrub (block.getChannelPointer (ch), (int) block.getNumSamples());
}
} // namespace nebrisk::glitch
