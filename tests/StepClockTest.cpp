#include "dsp/StepClock.h"
#include "dsp/StepTimeline.h"
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestPlayHead.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>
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

    // A block short enough to end in the step it starts in.
    juce::AudioBuffer<float> buffer (2, 16);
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

// Blocks longer than a step: every step begins on its own sample, so the sequence keeps the tempo.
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

// A block that spans several steps starts each one on its own sample.
TEST_F (StepClockFixture, LongBlockStartsEveryStepOnItsSample)
{
    prepare (44100.0, 4096);
    processor->setPlayHead (&playHead);
    playHead.stoppedWithTempo (300.0);        // a step of 2205 samples: steps begin at 2205, 4410, 6615
    processor->glitchPattern[0][0].store (1); // STUTTER at step 0, in the first block
    processor->glitchPattern[3][1].store (1); // REVERSE at step 1 and CRUSH at step 2, both inside
    processor->glitchPattern[2][2].store (1); // the second block

    runBlocks (1, 4096);
    ASSERT_EQ (processor->currentStep.load(), 0);
    const auto crushBefore = probe().crushBits();

    runBlocks (1, 4096);
    ASSERT_EQ (processor->currentStep.load(), 2);
    EXPECT_EQ (probe().reverseReadPos(), 4410 - 1) << "REVERSE starts at the slot written just before sample 4410";
    EXPECT_NE (probe().crushBits(), crushBefore) << "CRUSH at step 2 starts too";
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

namespace
{
/** Walks a timeline through numSamples in blocks, noting the sample where each step begins. */
std::vector<std::pair<juce::int64, int>> walk (nebrisk::stepclock::StepTimeline& timeline, juce::int64 numSamples,
                                               int blockSize)
{
    std::vector<std::pair<juce::int64, int>> starts;

    for (juce::int64 blockStart = 0; blockStart < numSamples; blockStart += blockSize)
    {
        const auto blockLength = (int) std::min<juce::int64> (blockSize, numSamples - blockStart);
        timeline.runFreely();
        int done = 0;

        while (done < blockLength)
        {
            while (timeline.stepBeginsNow())
                starts.emplace_back (blockStart + done, timeline.enterStep());

            const auto length = timeline.samplesToNextStep (blockLength - done);
            timeline.advance (length);
            done += length;
        }
    }

    return starts;
}
} // namespace

// Three hours at 120 BPM and 44.1 kHz: step j still begins on sample ceil (j x 5512.5), the
// exact sixteenth, and the steps run 0, 1, ... 15, 0 without a gap.
TEST (StepTimeline, OwnClockKeepsItsPhaseOverHours)
{
    nebrisk::stepclock::StepTimeline timeline;
    timeline.reset (5512.5);
    const auto starts = walk (timeline, (juce::int64) 3 * 3600 * 44100, 4096);

    ASSERT_EQ (starts.size(), (size_t) ((3 * 3600 * 44100 - 1) / 5512.5));

    for (size_t j = 0; j < starts.size(); ++j)
    {
        const auto exact = (juce::int64) std::ceil ((double) (j + 1) * 5512.5);
        ASSERT_EQ (starts[j].first, exact) << "step " << j;
        ASSERT_EQ (starts[j].second, (int) (j % 16));
    }
}

// A new tempo keeps how far into its step the own clock is: half a step of 1000 samples, then
// steps of 2000 samples: the next step begins a half of the new step later.
TEST (StepTimeline, TempoChangeKeepsThePhase)
{
    nebrisk::stepclock::StepTimeline timeline;
    timeline.reset (1000.0);
    timeline.runFreely();
    timeline.advance (500);
    timeline.setSamplesPerStep (2000.0);

    EXPECT_FALSE (timeline.stepBeginsNow());
    EXPECT_EQ (timeline.samplesToNextStep (1 << 20), 1000);
    EXPECT_DOUBLE_EQ (timeline.samplesIntoStep(), 1000.0);
}

// Host positions too large to tell one sixteenth from the next split nothing: one step begins
// at the block's start, and none after it.
TEST (StepTimeline, HugeHostPositionsSplitNothing)
{
    for (const auto ppq : {1.0e300, -1.0e300, 0x1p60})
    {
        nebrisk::stepclock::StepTimeline timeline;
        timeline.reset (1000.0);
        timeline.followHost (ppq, juce::nullopt);

        ASSERT_TRUE (timeline.stepBeginsNow()) << ppq;
        timeline.enterStep();
        EXPECT_FALSE (timeline.stepBeginsNow()) << ppq;
        EXPECT_EQ (timeline.samplesToNextStep (4096), 4096) << ppq;
    }
}

// A host that rounds its musical position (Ardour: to 1/1920 of a beat, 12.5 samples at 120 BPM
// and 48 kHz) but tells the exact sample time: the steps follow the sample time where the two
// agree, the musical position where they do not (a song whose tempo changed earlier).
TEST (StepTimeline, SampleTimeOverrulesARoundedHostPosition)
{
    struct Case
    {
        const char* what;
        juce::Optional<juce::int64> sampleTime;
        int samplesToStepOne;
    };

    const double rounded = 479.0 / 1920.0; // sample 5990 rounded to Ardour's tick: 5987.5

    for (const auto& c : {Case{"exact sample time", juce::int64 (5990), 10}, Case{"no sample time", juce::nullopt, 13},
                          Case{"a sample time elsewhere", juce::int64 (100000), 13}})
    {
        nebrisk::stepclock::StepTimeline timeline;
        timeline.reset (6000.0);
        timeline.followHost (rounded, c.sampleTime);

        ASSERT_TRUE (timeline.stepBeginsNow()) << c.what;
        EXPECT_EQ (timeline.enterStep(), 0) << c.what;
        EXPECT_EQ (timeline.samplesToNextStep (4096), c.samplesToStepOne) << c.what;
    }
}
