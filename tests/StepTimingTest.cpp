#include "FixedTempoPlayHead.h"
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Steps begin on their own sample: where a step's effects start depends on the tempo and the
// song position only, never on how the host cuts the audio into blocks.
namespace
{
constexpr double sampleRate = 44100.0;

/** Which clock a render runs on: the host's at `bpm`, or the own one (bpm 0). */
struct Clock
{
    const char* name;
    double bpm;
};

using Pattern = std::vector<std::vector<int>>; // {row, step, length}

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize, Clock clock,
                                 const Pattern& pattern, float chaos)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    nebrisk::FixedTempoPlayHead host;
    host.bpm = clock.bpm;
    host.sampleRate = sampleRate;

    if (clock.bpm > 0.0)
        processor->setPlayHead (&host);

    setPlain (*processor, "glitchOn", 1.0f);
    setPlain (*processor, "glitchChaos", chaos);

    for (const auto& cell : pattern)
        processor->glitchPattern[cell[0]][cell[1]].store (cell[2]);

    processor->setRandomSeed (20261213);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        host.samplePosition = start;
        processor->processBlock (block, midi);
    }

    return output;
}

juce::AudioBuffer<float> noise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);
    fillNoise (buffer, random, 0.5f);

    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, -0.5f);
    return buffer;
}

/** The first sample that differs, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;

    return -1;
}
} // namespace

// Every row in use, blocks of several lengths, two rows overlapping, chaos above zero.
TEST (StepTiming, RendersAreIdenticalAtEveryBlockSize)
{
    const Pattern pattern{{0, 0, 2}, {1, 3, 3}, {2, 6, 1}, {2, 9, 2}, {3, 11, 2}, {4, 13, 3}, {4, 1, 4}};
    auto input = noise ((int) (4.0 * sampleRate));

    // Rising from digital silence over the first 100 samples: the oversampler's tiny states,
    // cleared on a grid of its own rather than at each block's end, leave no trace of the block
    // size there either.
    for (int i = 0; i < 100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, input.getSample (ch, i) * (float) i * 1.0e-4f);

    for (const auto clock : {Clock{"host at 137 BPM", 137.0}, Clock{"own clock", 0.0}})
    {
        SCOPED_TRACE (clock.name);
        const auto reference = render (input, 1, clock, pattern, 37.0f);

        for (const auto blockSize : {7, 64, 500, 512, 1024, 4096})
        {
            const auto other = render (input, blockSize, clock, pattern, 37.0f);
            EXPECT_EQ (firstDifference (reference, other), -1)
                << "block size " << blockSize << " renders differently from block size 1";
        }
    }
}

struct OnsetCase
{
    const char* name;
    Clock clock;
    int blockSize;
};

class StepOnsets : public ::testing::TestWithParam<OnsetCase>
{
};

// CRUSH on the even steps: each change between dry and crushed lies on the sixteenth's first
// sample (within one), over three minutes, with blocks shorter and longer than a step.
TEST_P (StepOnsets, CrushChangesOnTheSixteenth)
{
    const auto c = GetParam();
    const auto input = noise ((int) (180.0 * sampleRate));
    Pattern crushOnEvenSteps;

    for (int step = 0; step < 16; step += 2)
        crushOnEvenSteps.push_back ({2, step, 1});

    const auto dry = render (input, c.blockSize, c.clock, {}, 50.0f);
    const auto crushed = render (input, c.blockSize, c.clock, crushOnEvenSteps, 50.0f);

    // The host's sixteenth k begins at k steps; the own clock's step k at k + 1 (the clock
    // starts before its first step).
    const auto bpm = c.clock.bpm > 0.0 ? c.clock.bpm : 120.0;
    const auto samplesPerStep = sampleRate * 60.0 / (bpm * 4.0);
    const auto firstStep = c.clock.bpm > 0.0 ? 0 : 1;

    auto isCrushed = [&] (int i)
    { return dry.getSample (0, i) != crushed.getSample (0, i) || dry.getSample (1, i) != crushed.getSample (1, i); };

    int changes = 0;

    for (int i = 1; i < input.getNumSamples(); ++i)
    {
        if (isCrushed (i) == isCrushed (i - 1))
            continue;

        const auto nearest = std::round (i / samplesPerStep);
        const auto boundary = (int) std::ceil (nearest * samplesPerStep);
        const auto step = (int) nearest - firstStep;
        ++changes;

        ASSERT_LE (std::abs (i - boundary), 1) << "a change at sample " << i << ", the step begins at " << boundary;
        ASSERT_EQ (isCrushed (i), step % 2 == 0) << "step " << step << " at sample " << i;
    }

    const auto stepsInRender = (int) (input.getNumSamples() / samplesPerStep) - firstStep;
    EXPECT_GE (changes, stepsInRender - 1) << "every step boundary changes the sound";
}

INSTANTIATE_TEST_SUITE_P (StepTiming, StepOnsets,
                          ::testing::Values (OnsetCase{"host137_512", {"host", 137.0}, 512},
                                             OnsetCase{"host173_4096_longerThanAStep", {"host", 173.0}, 4096},
                                             OnsetCase{"own_8192_longerThanAStep", {"own", 0.0}, 8192}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
