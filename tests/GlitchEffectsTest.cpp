/*
 * Drives the processor's glitch stage through a host play head and checks each effect row sample
 * by sample against a known ramp input. The fixture prepares at 48 kHz with the mix dry and the
 * stage on. Each block is filled with a ramp that continues from the previous block and is
 * processed at a chosen step, so outputs can be compared with earlier input by absolute index.
 * Parameterised suites check the random draws made at a step start against ranges for each chaos
 * setting. Others feed each row non-finite chaos amounts and inputs near the float limit, and
 * require finite output and audible recovery.
 */
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestPlayHead.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace
{
// Row indices into glitchPattern; the same index gives the effect's bit in activeGlitches, as 1 <<
// crush shows below.
constexpr int stutter = 0, tapeStop = 1, crush = 2, reverse = 3, gate = 4;

/** With mix 0 and 0 dB the glitch stage sees exactly the input, so effects can be checked
    sample by sample against it. Steps are placed by a playing host. */
struct GlitchFixture : ProcessorFixture
{
    TestPlayHead playHead;
    juce::MidiBuffer midi;
    // Running sample count across blocks, so each new block continues the ramp where the last one
    // stopped and expected values can be computed from absolute sample indices.
    long long samplesDone = 0;

    void SetUp() override
    {
        // A block size of 8192 lets the gate test fit three whole periods into one block.
        prepare (48000.0, 8192);
        setPlain (*processor, "mix", 0.0f);
        setPlain (*processor, "glitchOn", 1.0f);
        processor->setPlayHead (&playHead);
    }

    // Values run from 0.001 to 1.0 in steps of 0.001 and repeat every 1000 samples. The ramp is
    // never zero, so a zero in the output can only come from silence or from a ring slot not yet
    // written. Example: t = 1748 gives 749 / 1000 = 0.749.
    static float ramp (long long t) { return (float) ((t % 1000) + 1) / 1000.0f; }

    /** Processes one block of a ramp signal (the same on both channels) at the given step. */
    juce::AudioBuffer<float> blockAtStep (int step, int numSamples)
    {
        // Steps are sixteenths, a quarter beat each, so step 2 starts at beat 0.5; the extra 0.01
        // beat puts the position just inside the step rather than on its boundary.
        playHead.playAt (step * 0.25 + 0.01);
        juce::AudioBuffer<float> buffer (2, numSamples);
        fillWith (buffer, [this] (int, int i) { return ramp (samplesDone + i); });
        processor->processBlock (buffer, midi);
        samplesDone += numSamples;
        return buffer;
    }

    ProcessorProbe probe() { return {*processor}; }
};
} // namespace

TEST_F (GlitchFixture, SwitchedOffPassesAudioButKeepsCapturingAndStarting)
{
    // Switched off here; the checks below show that the pass-through is exact while the capture
    // ring still fills and step starts still redraw lengths.
    setPlain (*processor, "glitchOn", 0.0f);
    processor->glitchPattern[stutter][1].store (1);

    const auto first = blockAtStep (0, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (first.getSample (0, i), ramp (i));

    EXPECT_EQ (processor->activeGlitches.load(), 0);
    EXPECT_EQ (probe().captureWritePos(), 512);
    // With the write position at 512 after one block, slot 100 of channel 1 holds input sample
    // 100.
    EXPECT_EQ (probe().capture (1, 100), ramp (100));

    blockAtStep (1, 512);
    // 2000 is the constructor's stutter length, which the next test relies on.
    EXPECT_NE (probe().stutterLength(), 2000) << "a step start draws new lengths even while switched off";
    EXPECT_EQ (processor->activeGlitches.load(), 0);
}

TEST_F (GlitchFixture, BeforeTheFirstStepRowsAtStepZeroAreActive)
{
    processor->setPlayHead (nullptr); // internal clock: step -1 for the first 6000 samples
    processor->glitchPattern[stutter][0].store (1);

    juce::AudioBuffer<float> buffer (2, 256);
    fillWith (buffer, [] (int, int i) { return ramp (i); });
    processor->processBlock (buffer, midi);

    EXPECT_EQ (processor->currentStep.load(), -1);
    EXPECT_EQ (processor->activeGlitches.load(), 1);
    EXPECT_EQ (probe().stutterLength(), 2000) << "no start yet: the constructor's state is used";
    EXPECT_EQ (buffer.getSample (0, 0), ramp (0)) << "read slot 0 is the slot just written";
    EXPECT_EQ (buffer.getSample (0, 1), 0.0f) << "then the read jumps to the window start, not yet written";
}

TEST_F (GlitchFixture, StutterBlockIsActiveOnItsStepsAndRepeatsTheDelayedSignal)
{
    // A block of length 4 from step 2 covers steps 2 to 5, which the mask history at the end
    // checks.
    processor->glitchPattern[stutter][2].store (4);
    std::vector<int> masks;
    int length = 0;

    for (int step = 0; step < 8; ++step)
    {
        const auto start = samplesDone;
        const auto out = blockAtStep (step, 1024);
        masks.push_back (processor->activeGlitches.load());

        if (step == 2)
        {
            length = probe().stutterLength();
            ASSERT_GE (length, 100);
            // Kept below the block size so the delayed comparison spans a whole block; two earlier
            // blocks of 1024 keep start - length positive. Example: length 300 makes sample 0
            // equal ramp (2048 - 300) = 0.749.
            ASSERT_LT (length, 1024);

            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (out.getSample (0, i), ramp (start + i - length)) << "sample " << i;
        }
        else if (step > 2 && step <= 5)
        {
            EXPECT_EQ (probe().stutterLength(), length) << "started once, on the block's first step";
        }
    }

    // One entry per step: bit 0 (stutter) is set on steps 2 to 5 only.
    EXPECT_EQ (masks, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 0}));
}

TEST_F (GlitchFixture, TapeStopReadsTheOldestSlotThenTheNewest)
{
    // With chaos at 0 the speed is expected to fall by a factor of 0.9997 each sample, so 512
    // samples leave about 0.858.
    setPlain (*processor, "glitchChaos", 0.0f);
    blockAtStep (0, 512); // something in the ring
    processor->glitchPattern[tapeStop][1].store (1);

    const auto start = samplesDone;
    const auto out = blockAtStep (1, 512);

    EXPECT_EQ (out.getSample (0, 0), 0.0f) << "first sample: the oldest slot, never written since prepare";
    EXPECT_EQ (out.getSample (0, 1), ramp (start + 1)) << "second sample: the slot just written";
    EXPECT_NEAR (probe().tapeSpeed(), std::pow (0.9997f, 512.0f), 1.0e-4f);
}

TEST_F (GlitchFixture, GatePassesThenSilencesInPhasesOfItsPeriod)
{
    processor->glitchPattern[gate][0].store (1);
    const auto out = blockAtStep (0, 8192);
    const auto period = probe().gatePeriod();
    // At least three whole periods must fit into the 8192-sample block for the loop to reach the
    // second open phase.
    ASSERT_GE (period, 50);
    ASSERT_LE (3 * period, 8192);

    for (int i = 0; i < 3 * period - 1; ++i)
    {
        // The gate changes state one sample before each period boundary. Example: period 100 gives
        // samples 0 to 98 open, 99 to 198 silent and 199 to 298 open, the last one checked.
        const bool open = i < period - 1 || i >= 2 * period - 1;
        ASSERT_EQ (out.getSample (0, i) != 0.0f, open) << "sample " << i << " of period " << period;
        ASSERT_EQ (out.getSample (1, i) != 0.0f, open) << "sample " << i << " of period " << period;
    }
}

TEST_F (GlitchFixture, ReverseReadsBackwardsFromTheLastSlotWritten)
{
    blockAtStep (0, 512);
    processor->glitchPattern[reverse][1].store (1);
    const auto out = blockAtStep (1, 512);

    // Slot 511 held the last sample of the first block, so output sample i is input sample 511 -
    // i: sample 0 is 0.512 and sample 511 is 0.001.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), ramp (511 - i)) << "sample " << i;
}

TEST_F (GlitchFixture, CrushAtOneBitGivesMultiplesOfAHalf)
{
    processor->glitchPattern[crush][0].store (1);
    blockAtStep (0, 256);
    // Forces the lowest depth after the first block's start has drawn its random bits.
    ProcessorProbe (probe()).setCrushBits (1.0f);

    const auto out = blockAtStep (0, 256); // same step: no new start
    for (int i = 0; i < 256; ++i)
    {
        const auto v = out.getSample (0, i);
        // One bit leaves quantisation steps of 0.5, so doubling any output must give a whole
        // number.
        ASSERT_EQ (v * 2.0f, std::round (v * 2.0f)) << "sample " << i;
    }
}

TEST_F (GlitchFixture, AllRowsGiveTheGatedReverseRead)
{
    blockAtStep (0, 2048);

    for (int row = 0; row < 5; ++row)
        processor->glitchPattern[row][1].store (1);

    const auto out = blockAtStep (1, 2048);
    // All five row bits, 0b11111.
    EXPECT_EQ (processor->activeGlitches.load(), 31);

    int silent = 0;
    for (int i = 0; i < 2048; ++i)
    {
        const auto v = out.getSample (0, i);
        if (v == 0.0f)
            ++silent;
        else
            ASSERT_EQ (v, ramp (2047 - i)) << "sample " << i;
    }

    EXPECT_GT (silent, 0);
    EXPECT_LT (probe().tapeSpeed(), 1.0f) << "TAPE STOP keeps advancing underneath";
}

TEST_F (GlitchFixture, OverlappingAndRunOnBlocksStayActive)
{
    processor->glitchPattern[crush][13].store (6); // runs past step 15: covers 13 to 15 only
    processor->glitchPattern[gate][0].store (3);
    processor->glitchPattern[gate][1].store (1); // overlaps the first block

    blockAtStep (15, 64);
    // Blocks jump from step 15 to 1 to 3. At step 1 only the gate bit is set, which shows that the
    // crush block did not wrap round to steps 0 to 2.
    EXPECT_EQ (processor->activeGlitches.load(), 1 << crush);
    blockAtStep (1, 64);
    EXPECT_EQ (processor->activeGlitches.load(), 1 << gate);
    blockAtStep (3, 64);
    // Step 3 lies past both gate blocks (steps 0 to 2, and step 1).
    EXPECT_EQ (processor->activeGlitches.load(), 0);
}

// Bounds for one chaos setting: maxStutter and maxGate are inclusive sample counts, and
// maxCrushBits is an exclusive upper limit.
struct DrawCase
{
    float chaos;
    int maxStutter;
    int maxGate;
    float maxCrushBits;
};

class GlitchDrawTest : public ::testing::TestWithParam<DrawCase>
{
};

// The random choices stay inside their ranges at 48 kHz.
TEST_P (GlitchDrawTest, StartsDrawWithinTheChaosRanges)
{
    const auto c = GetParam();
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->setRandomSeed (99);
    processor->prepareToPlay (48000.0, 512);
    setPlain (*processor, "glitchChaos", c.chaos);
    ProcessorProbe probe{*processor};

    int longestStutter = 0, longestGate = 0;

    // 2000 draws per case from a fixed seed, so the run is repeatable.
    for (int run = 0; run < 2000; ++run)
    {
        for (int row = 0; row < 5; ++row)
            processor->initGlitchEffect (row);

        ASSERT_GE (probe.stutterLength(), 100);
        ASSERT_LE (probe.stutterLength(), c.maxStutter);
        ASSERT_GE (probe.gatePeriod(), 50);
        ASSERT_LE (probe.gatePeriod(), c.maxGate);
        ASSERT_GE (probe.crushBits(), 1.0f);
        ASSERT_LT (probe.crushBits(), c.maxCrushBits);
        longestStutter = std::max (longestStutter, probe.stutterLength());
        longestGate = std::max (longestGate, probe.gatePeriod());
    }

    // The longest draws must pass 90% of the bound, so the bound sits near the range's real top
    // rather than anywhere above it. Example: 3839 * 9 / 10 = 3455 in integer division.
    EXPECT_GT (longestStutter, c.maxStutter * 9 / 10);
    EXPECT_GT (longestGate, c.maxGate * 9 / 10);
}

// Higher chaos narrows every range to shorter lengths and fewer bits.
INSTANTIATE_TEST_SUITE_P (Glitch, GlitchDrawTest,
                          ::testing::Values (DrawCase{0.0f, 3839, 1969, 8.0f}, DrawCase{100.0f, 766, 625, 2.0f}));

//==============================================================================
// What a host may hand the glitch rows: a chaos amount that is not a number, and finite input at
// the float limit. Each row on its own, over a whole bar, with the mix dry so the input reaches
// the glitch stage as it came.
namespace
{
struct HostileCase
{
    const char* name;
    float chaos;      // as the wrapper hands it to setValueNotifyingHost (normalised)
    float inputFirst; // the input alternates sample by sample between these two
    float inputSecond;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<< (std::ostream& os, const HostileCase& c)
{
    return os << c.name;
}

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

const HostileCase hostileCases[] = {
    {"ChaosNaN", notANumber, 0.5f, -0.25f},
    {"ChaosPlusInfinity", infinity, 0.5f, -0.25f},
    {"ChaosMinusInfinity", -infinity, 0.5f, -0.25f},
    {"ConstantPlus1e38", 0.5f, 1.0e38f, 1.0e38f},
    {"ConstantMinus1e38", 0.5f, -1.0e38f, -1.0e38f},
    // The drive stage stays finite at 2e38 while CRUSH's x * 2^bits overflows at any depth.
    {"Constant2e38", 0.5f, 2.0e38f, 2.0e38f},
    {"Constant3e38", 0.5f, 3.0e38f, 3.0e38f},
    {"Alternating1e38", 0.5f, 1.0e38f, -1.0e38f},
    {"AlternatingFloatMax", 0.5f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()},
};

struct HostileGlitchTest : ::testing::TestWithParam<HostileCase>
{
};
} // namespace

TEST_P (HostileGlitchTest, EveryRowGivesOnlyFiniteSamplesAndRecovers)
{
    const auto& c = GetParam();

    for (int row = 0; row < 5; ++row)
    {
        // A new processor for each row with a fixed seed, so no row's state carries into the next
        // and the draws are repeatable.
        auto processor = std::make_unique<RavokDistortionProcessor>();
        processor->setRandomSeed (7);
        processor->prepareToPlay (48000.0, 512);
        setPlain (*processor, "mix", 0.0f);
        setPlain (*processor, "glitchOn", 1.0f);
        // Length 16 from step 0 keeps the row active over the whole bar.
        processor->glitchPattern[row][0].store (16);
        auto* chaos = processor->parameters.getParameter ("glitchChaos");
        // The parameter's normalised value before any change, restored after the hostile blocks.
        const auto normalChaos = chaos->getValue();

        TestPlayHead playHead;
        playHead.playAt (0.0);
        processor->setPlayHead (&playHead);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int nonFinite = 0, nonFiniteAfter = 0;
        float peakAfter = 0.0f;

        // Two blocks of the hostile chaos (every row starts at step 0, inside them), then normal
        // chaos to the end of the bar: 188 blocks of 512 at 120 BPM.
        for (int b = 0; b < 188; ++b)
        {
            const auto hostile = b < 2;
            chaos->setValueNotifyingHost (hostile ? c.chaos : normalChaos);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, i % 2 == 0 ? c.inputFirst : c.inputSecond);

            processor->processBlock (buffer, midi);
            // At 120 BPM and 48 kHz one beat is 24000 samples, so each block moves the play head
            // on by 512 / 24000 beats.
            playHead.info.setPpqPosition (*playHead.info.getPpqPosition() + 512.0 / 24000.0);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const auto finite = std::isfinite (buffer.getSample (ch, i));
                    nonFinite += finite ? 0 : 1;

                    // Recovery figures start at block 4, two blocks after chaos is back to normal.
                    if (b >= 4)
                    {
                        nonFiniteAfter += finite ? 0 : 1;
                        // Non-finite samples add nothing to the peak; they are counted separately.
                        peakAfter = std::max (peakAfter, finite ? std::abs (buffer.getSample (ch, i)) : 0.0f);
                    }
                }
        }

        EXPECT_EQ (nonFinite, 0) << "row " << row << ": non-finite samples";
        EXPECT_EQ (nonFiniteAfter, 0) << "row " << row << ": non-finite samples after the hostile blocks";

        // With ordinary input the row plays on audibly once chaos is good again.
        if (std::abs (c.inputFirst) < 1.0f)
        {
            EXPECT_GT (peakAfter, 0.01f) << "row " << row << ": silent after the hostile blocks";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Glitch, HostileGlitchTest, ::testing::ValuesIn (hostileCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
