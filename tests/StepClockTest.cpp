#include "dsp/StepClock.h"
#include "dsp/StepTimeline.h"
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestPlayHead.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <ostream>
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

// A play head that answers "no position" (a host running free, or one that has nothing to say)
// is a host without a transport: the own clock runs at the last tempo a host gave, and the host
// is followed again as soon as it gives a position.
TEST_F (StepClockFixture, NoPositionFromThePlayHeadRunsTheOwnClockAndPicksTheHostUpAgain)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&playHead);

    playHead.playAt (0.0, 90.0); // step 0, and a tempo to keep: a step of 8000 samples
    runBlocks (1, 512);
    ASSERT_EQ (processor->currentStep.load(), 0);

    playHead.hasPosition = false;
    runBlocks (14, 512); // 7168 samples of the own clock
    EXPECT_EQ (processor->currentStep.load(), 0) << "at 120 BPM step 1 would have begun after 6000";
    runBlocks (2, 512); // 8192
    EXPECT_EQ (processor->currentStep.load(), 1) << "the own clock stood still";
    EXPECT_DOUBLE_EQ (probe().currentBpm(), 90.0);
    EXPECT_DOUBLE_EQ (probe().stepSampleCounter(), 192.0);

    playHead.hasPosition = true;
    playHead.playAt (2.25, 90.0); // step 9
    runBlocks (1, 512);
    EXPECT_EQ (processor->currentStep.load(), 9) << "the host's position came back and was not followed";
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

namespace
{
/** One block as a host hands it to the timeline: its position and, when told, its sample time. */
struct HostBlock
{
    double ppq;
    juce::Optional<juce::int64> sampleTime;
    int length;
};

using StepStarts = std::vector<std::pair<juce::int64, int>>; // {sample of the render, step}

/** Walks the blocks through a timeline at steps of stepLength samples, noting where steps begin. */
StepStarts followHostBlocks (nebrisk::stepclock::StepTimeline& timeline, const std::vector<HostBlock>& blocks)
{
    StepStarts starts;
    juce::int64 blockStart = 0;

    for (const auto& block : blocks)
    {
        timeline.followHost (block.ppq, block.sampleTime);
        int done = 0;

        do
        {
            while (timeline.stepBeginsNow())
                starts.emplace_back (blockStart + done, timeline.enterStep());

            const auto length = timeline.samplesToNextStep (block.length - done);
            timeline.advance (length);
            done += length;
        } while (done < block.length);

        blockStart += block.length;
    }

    return starts;
}

struct HostSequenceCase
{
    const char* name;
    std::vector<HostBlock> blocks;
    StepStarts expected;
};

std::ostream& operator<< (std::ostream& os, const HostSequenceCase& c)
{
    return os << c.name;
}

// 6000 samples a step (120 BPM at 48 kHz): sixteenth s is quarter note s / 4. The first block
// begins at sixteenth 0.8 and enters step 1 on its 1200th sample.
constexpr double sixteenth = 0.25;
const HostSequenceCase hostSequences[] = {
    // A tempo ramp's rounding: the next block begins a hundredth of a step short of step 1. The
    // step goes on, and step 2 begins 1.01 steps after that block's start.
    {"PositionJustShortOfTheStepEnteredKeepsIt",
     {{0.8 * sixteenth, {}, 2000}, {0.99 * sixteenth, {}, 8000}},
     {{0, 0}, {1200, 1}, {2000 + 6060, 2}}},
    // Three tenths of a step back is a relocation: step 0 again, then step 1 where the host puts it.
    {"JumpBackWithinTheBarReEnters",
     {{0.8 * sixteenth, {}, 2000}, {0.7 * sixteenth, {}, 8000}},
     {{0, 0}, {1200, 1}, {2000, 0}, {2000 + 1800, 1}, {2000 + 7800, 2}}},
    // Back to just before step 1 two blocks after it began: a loop back, however short.
    {"ShortLoopBackAfterTheStepBeganReEnters",
     {{1.0 * sixteenth, {}, 512}, {(1.0 + 512.0 / 6000.0) * sixteenth, {}, 512}, {0.95 * sixteenth, {}, 1024}},
     {{0, 1}, {1024, 0}, {1024 + 300, 1}}},
    // JUCE 7.0.5's VST3 wrapper in pre-roll: sample time max (0, project time). The last pre-roll
    // block lies 48 samples before beat 0; step 0 begins on beat 0, not on the block's first sample.
    {"PreRollClampedSampleTimeWaitsForBeatZero",
     {{-560.0 / 24000.0, juce::int64 (0), 512}, {-48.0 / 24000.0, juce::int64 (0), 512}},
     {{0, 15}, {560, 0}}},
};

struct HostSequences : ::testing::TestWithParam<HostSequenceCase>
{
};
} // namespace

TEST_P (HostSequences, BeginEachStepWhereTheHostPutsIt)
{
    nebrisk::stepclock::StepTimeline timeline;
    timeline.reset (6000.0);
    const auto starts = followHostBlocks (timeline, GetParam().blocks);

    EXPECT_EQ (starts, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (StepTimeline, HostSequences, ::testing::ValuesIn (hostSequences),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
/** A host ramping its tempo from 160 to 80 BPM over 2 s and back over the next 2, again and
    again, at 48 kHz: its exact song position, and the tempo at a sample. */
struct TempoRamp
{
    static constexpr double rate = 48000.0;

    static double bpmAt (juce::int64 sample)
    {
        const auto u = std::fmod ((double) sample / rate, 4.0);
        return u < 2.0 ? 160.0 - 40.0 * u : 80.0 + 40.0 * (u - 2.0);
    }

    static double ppqAt (juce::int64 sample)
    {
        const auto t = (double) sample / rate;
        const auto periods = std::floor (t / 4.0);
        const auto u = t - 4.0 * periods;
        const auto withinPeriod = u < 2.0 ? (160.0 * u - 20.0 * u * u) / 60.0
                                          : 4.0 + (80.0 * (u - 2.0) + 20.0 * (u - 2.0) * (u - 2.0)) / 60.0;
        return 8.0 * periods + withinPeriod;
    }
};

struct TempoRampSteps : ::testing::TestWithParam<int>
{
};
} // namespace

// Four minutes of the ramp, each block told its exact position, its sample time and the tempo at
// its first sample: the steps begin 0, 1, ... 15, 0 ..., each once per pass through the bar, each
// near its sixteenth.
TEST_P (TempoRampSteps, BeginInOrderEachOncePerBar)
{
    const auto blockSize = GetParam();
    const auto length = (juce::int64) (240.0 * TempoRamp::rate);
    nebrisk::stepclock::StepTimeline timeline;
    timeline.reset (nebrisk::stepclock::safeSamplesPerStep (TempoRamp::rate, 160.0));
    StepStarts starts;

    for (juce::int64 blockStart = 0; blockStart < length; blockStart += blockSize)
    {
        const auto blockLength = (int) std::min<juce::int64> (blockSize, length - blockStart);
        timeline.setSamplesPerStep (
            nebrisk::stepclock::safeSamplesPerStep (TempoRamp::rate, TempoRamp::bpmAt (blockStart)));
        timeline.followHost (TempoRamp::ppqAt (blockStart), blockStart);
        int done = 0;

        while (done < blockLength)
        {
            while (timeline.stepBeginsNow())
                starts.emplace_back (blockStart + done, timeline.enterStep());

            const auto piece = timeline.samplesToNextStep (blockLength - done);
            timeline.advance (piece);
            done += piece;
        }
    }

    const auto sixteenths = (size_t) std::floor (4.0 * TempoRamp::ppqAt (length - 1));
    ASSERT_GE (starts.size(), sixteenths) << "steps begun against sixteenths passed";

    for (size_t j = 0; j < starts.size(); ++j)
    {
        ASSERT_EQ (starts[j].second, (int) (j % 16))
            << "start " << j << " at sample " << starts[j].first << " after step "
            << (j > 0 ? starts[j - 1].second : -1) << " at sample " << (j > 0 ? starts[j - 1].first : -1);

        // Steps of the ramp's block are placed at the block's first tempo: a few hundredths of a
        // step off where the host's tempo changes across a long block.
        ASSERT_NEAR (4.0 * TempoRamp::ppqAt (starts[j].first), (double) j, 0.1) << "start " << j;
    }
}

INSTANTIATE_TEST_SUITE_P (StepTimeline, TempoRampSteps, ::testing::Values (256, 1024, 4096, 8192),
                          [] (const auto& testInfo) { return "Blocks" + std::to_string (testInfo.param); });
