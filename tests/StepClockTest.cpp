#include "dsp/StepClock.h"
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestPlayHead.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
struct StepClockFixture : ProcessorFixture
{
    TestPlayHead playHead;
    juce::MidiBuffer midi;

    void runBlocks (int numBlocks, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }

    ProcessorProbe probe() { return {*processor}; }
};
} // namespace

TEST_F (StepClockFixture, InternalClockReachesStepZeroOnTheTwelfthBlock)
{
    prepare (48000.0, 512);
    EXPECT_DOUBLE_EQ (probe().samplesPerStep(), 6000.0);

    runBlocks (11, 512);
    EXPECT_EQ (processor->currentStep.load(), -1) << "no step before 6000 samples have been counted";

    runBlocks (1, 512);
    EXPECT_EQ (processor->currentStep.load(), 0);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), 144.0);
}

TEST_F (StepClockFixture, StoppedHostTempoDrivesTheInternalClockAndIsKept)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&playHead);

    playHead.stoppedWithTempo (90.0);
    runBlocks (1, 512);
    EXPECT_DOUBLE_EQ (probe().samplesPerStep(), 48000.0 * 60.0 / 360.0);

    playHead.info = {}; // the host stops reporting a tempo
    runBlocks (1, 512);
    EXPECT_DOUBLE_EQ (probe().currentBpm(), 90.0);
    EXPECT_DOUBLE_EQ (probe().samplesPerStep(), 8000.0);
}

TEST_F (StepClockFixture, UnusableTemposAreIgnored)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&playHead);

    for (const auto bpm :
         {0.0, -30.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        playHead.stoppedWithTempo (bpm);
        runBlocks (1, 64);
        EXPECT_DOUBLE_EQ (probe().currentBpm(), 120.0) << "tempo " << bpm;
    }
}

// Tempos that are finite but give a step shorter than a sample (or overflow to zero) are bad
// tempos too: taken, they left the counter NaN and the clock stuck on one step for good.
TEST_F (StepClockFixture, TemposTooFastForAStepAreIgnoredAndTheClockKeepsTime)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&playHead);

    for (const auto bpm : {4.5e307, std::numeric_limits<double>::max(), 1.0e300, 1.0e12})
    {
        SCOPED_TRACE ("tempo " + std::to_string (bpm));
        playHead.stoppedWithTempo (bpm);
        runBlocks (3, 512);
        EXPECT_DOUBLE_EQ (probe().currentBpm(), 120.0);
        EXPECT_DOUBLE_EQ (probe().samplesPerStep(), 6000.0);
        EXPECT_TRUE (std::isfinite (probe().stepSampleCounter()));
    }

    // Back at a sane tempo the clock steps on time: a step every 6000 samples at 120 BPM.
    playHead.stoppedWithTempo (120.0);
    const auto stepBefore = processor->currentStep.load();
    const auto counterBefore = probe().stepSampleCounter();
    runBlocks (1, 6000);
    EXPECT_EQ (processor->currentStep.load(), (stepBefore + 1) % 16);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), counterBefore);
}

TEST_F (StepClockFixture, ZeroSampleRateLeavesTheClockRunningAndARePrepareRestoresIt)
{
    prepare (0.0, 512);
    processor->setPlayHead (&playHead);
    playHead.stoppedWithTempo (120.0);

    runBlocks (4, 512);
    EXPECT_TRUE (std::isfinite (probe().stepSampleCounter()));
    EXPECT_GE (probe().samplesPerStep(), nebrisk::stepclock::minSamplesPerStep);

    processor->prepareToPlay (48000.0, 512);
    runBlocks (12, 512);
    EXPECT_EQ (processor->currentStep.load(), 0);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), 144.0);
}

TEST_F (StepClockFixture, NoPositionFromThePlayHeadFreezesTheClock)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&playHead);
    playHead.hasPosition = false;

    runBlocks (20, 512);
    EXPECT_EQ (processor->currentStep.load(), -1);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), 0.0);
}

struct PpqCase
{
    double ppq;
    int step;
};

class HostStepTest : public ::testing::TestWithParam<PpqCase>
{
};

TEST_P (HostStepTest, FollowsTheHostPosition)
{
    const auto c = GetParam();
    EXPECT_EQ (nebrisk::stepclock::stepForPpq (c.ppq), c.step) << "ppq " << c.ppq;

    auto processor = std::make_unique<RavokDistortionProcessor>();
    TestPlayHead playHead;
    processor->prepareToPlay (48000.0, 256);
    processor->setPlayHead (&playHead);
    playHead.playAt (c.ppq);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->currentStep.load(), c.step) << "ppq " << c.ppq;
}

INSTANTIATE_TEST_SUITE_P (StepClock, HostStepTest,
                          ::testing::Values (PpqCase{0.0, 0}, PpqCase{0.25, 1}, PpqCase{3.99, 15}, PpqCase{4.0, 0},
                                             PpqCase{-0.1, 15}, PpqCase{1001.5, 6}, PpqCase{-1.0e-18, 0}));

TEST_F (StepClockFixture, SameHostStepDoesNotRestartEffects)
{
    prepare (48000.0, 256);
    processor->setPlayHead (&playHead);
    processor->glitchPattern[3][2].store (1); // REVERSE at step 2

    playHead.playAt (0.5); // step 2
    runBlocks (1, 256);
    const auto startedAt = probe().reverseReadPos();
    EXPECT_EQ (startedAt, RavokDistortionProcessor::captureSize - 1) << "started before anything was captured";

    playHead.playAt (0.55); // still step 2, 256 samples later
    runBlocks (1, 256);
    EXPECT_EQ (processor->currentStep.load(), 2);
    EXPECT_EQ (probe().reverseReadPos(), startedAt) << "the effect must not be started again within its step";
}

TEST_F (StepClockFixture, HostJumpStartsOnlyTheStepReached)
{
    prepare (48000.0, 256);
    processor->setPlayHead (&playHead);
    processor->glitchPattern[0][5].store (1); // STUTTER at step 5: skipped by the jump
    processor->glitchPattern[3][9].store (1); // REVERSE at step 9

    playHead.playAt (0.75); // step 3
    runBlocks (1, 256);
    playHead.playAt (2.25); // step 9
    runBlocks (1, 256);

    EXPECT_EQ (processor->currentStep.load(), 9);
    EXPECT_EQ (probe().stutterLength(), 2000) << "STUTTER at step 5 must not have started";
    EXPECT_EQ (probe().reverseReadPos(), 256 - 1) << "REVERSE starts at the slot last written";
}

// Blocks longer than a step: the clock advances by every whole step elapsed, so the sequence
// keeps the tempo, and only the step reached starts its effects.
TEST_F (StepClockFixture, LongBlocksKeepTime)
{
    prepare (44100.0, 4096);
    processor->setPlayHead (&playHead);
    playHead.stoppedWithTempo (300.0); // a step of 2205 samples
    EXPECT_DOUBLE_EQ (nebrisk::stepclock::samplesPerStep (44100.0, 300.0), 2205.0);

    long long counted = 0;

    for (int block = 1; block <= 100; ++block)
    {
        runBlocks (1, 4096);
        counted += 4096;
        const auto expected = (int) ((counted / 2205 - 1) % 16);
        ASSERT_EQ (processor->currentStep.load(), expected) << "after block " << block;
        ASSERT_NEAR (probe().stepSampleCounter(), (double) (counted % 2205), 1.0e-6);
    }
}

TEST_F (StepClockFixture, LongBlockSkippingAStepDoesNotStartIt)
{
    prepare (44100.0, 4096);
    processor->setPlayHead (&playHead);
    playHead.stoppedWithTempo (300.0);
    processor->glitchPattern[0][0].store (1); // STUTTER at step 0, reached by the first block
    processor->glitchPattern[3][1].store (1); // REVERSE at step 1, skipped by the second block
    processor->glitchPattern[2][2].store (1); // CRUSH at step 2, reached by the second block

    runBlocks (1, 4096);
    ASSERT_EQ (processor->currentStep.load(), 0);
    const auto reverseBefore = probe().reverseReadPos();
    const auto crushBefore = probe().crushBits();

    runBlocks (1, 4096);
    ASSERT_EQ (processor->currentStep.load(), 2);
    EXPECT_EQ (probe().reverseReadPos(), reverseBefore);
    EXPECT_NE (probe().crushBits(), crushBefore);
}

TEST_F (StepClockFixture, PrepareResetsTheClockButNotThePublishedStep)
{
    prepare (48000.0, 512);
    runBlocks (12, 512);
    ASSERT_EQ (processor->currentStep.load(), 0);

    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->currentStep.load(), 0);
    EXPECT_EQ (probe().stepIndex(), -1);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), 0.0);
    EXPECT_DOUBLE_EQ (probe().samplesPerStep(), 44100.0 * 60.0 / 480.0);
}
