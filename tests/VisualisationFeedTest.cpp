/*
 * Tests what the processor publishes for a display: per-channel levels, a 256-slot scope ring, the
 * current step and the active glitch count. Each test prepares at 48 kHz with 512-sample blocks,
 * feeds blocks through processBlock and reads the atomics. The levels behave like RMS: a
 * full-scale sine reads about 1/√2 and a constant 0.5 reads 0.5. The scope stores the average of
 * the two channels.
 */
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"

namespace
{
struct FeedFixture : ProcessorFixture
{
    juce::MidiBuffer midi;

    void SetUp() override
    {
        prepare (48000.0, 512);
        setPlain (*processor, "mix", 0.0f); // the output is the input
    }
};
} // namespace

TEST_F (FeedFixture, NothingIsPublishedBeforeAudio)
{
    EXPECT_EQ (processor->inputLevelL.load(), 0.0f);
    EXPECT_EQ (processor->outputLevelR.load(), 0.0f);
    EXPECT_EQ (processor->currentStep.load(), -1);
    EXPECT_EQ (processor->activeGlitches.load(), 0);
    // Before any processBlock call, every scope slot must read zero.
    for (auto& v : processor->scopeBuffer)
        ASSERT_EQ (v.load(), 0.0f);
}

TEST_F (FeedFixture, FullScaleSineReadsAboutPointSevenOhSeven)
{
    juce::AudioBuffer<float> buffer (2, 480);
    fillSine (buffer, 1000.0, 48000.0, 1.0f);
    processor->processBlock (buffer, midi);

    EXPECT_NEAR (processor->inputLevelL.load(), 0.7071f, 1.0e-3f);
    EXPECT_NEAR (processor->inputLevelR.load(), 0.7071f, 1.0e-3f);
    EXPECT_NEAR (processor->outputLevelL.load(), 0.7071f, 1.0e-3f);
}

TEST_F (FeedFixture, OppositeChannelsCancelInTheScopeButNotInTheLevels)
{
    juce::AudioBuffer<float> buffer (2, 512);
    // L = 0.5 and R = -0.5 average to (0.5 − 0.5) / 2 = 0 in every scope slot, while each level
    // measures its own channel and reads 0.5.
    fillWith (buffer, [] (int ch, int) { return ch == 0 ? 0.5f : -0.5f; });
    processor->processBlock (buffer, midi);

    for (auto& v : processor->scopeBuffer)
        ASSERT_EQ (v.load(), 0.0f);

    EXPECT_FLOAT_EQ (processor->outputLevelL.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor->outputLevelR.load(), 0.5f);
}

TEST_F (FeedFixture, MonoBlockFeedsTheScopeButNotTheLevels)
{
    juce::AudioBuffer<float> stereo (2, 256);
    fillWith (stereo, [] (int, int) { return 0.25f; });
    processor->processBlock (stereo, midi);
    const auto levelBefore = processor->inputLevelL.load();

    // A one-channel block leaves both levels at the last stereo block's value but still writes its
    // samples to the scope. They start at slot 0 because the 256 earlier samples wrapped the ring
    // back there.
    juce::AudioBuffer<float> mono (1, 100);
    fillWith (mono, [] (int, int i) { return (float) i / 100.0f; });
    processor->processBlock (mono, midi);

    EXPECT_EQ (processor->inputLevelL.load(), levelBefore);
    EXPECT_EQ (processor->outputLevelL.load(), levelBefore);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (processor->scopeBuffer[(size_t) i].load(), (float) i / 100.0f) << "slot " << i;
}

TEST_F (FeedFixture, ScopeRingHoldsTheLast256Samples)
{
    juce::AudioBuffer<float> buffer (2, 300);
    fillWith (buffer, [] (int, int i) { return (float) i / 1000.0f; });
    processor->processBlock (buffer, midi);

    ProcessorProbe probe{*processor};
    // 300 samples into 256 slots wrap the write position to 300 − 256 = 44, so slots 0..43 hold
    // samples 256..299.
    EXPECT_EQ (probe.scopeWritePos(), 300 - 256);
    EXPECT_EQ (processor->scopeBuffer[0].load(), 0.256f) << "slot 0 was overwritten by sample 256";
    EXPECT_EQ (processor->scopeBuffer[44].load(), 0.044f) << "the oldest sample sits at the write position";

    juce::AudioBuffer<float> twice (2, 512);
    twice.clear();
    processor->processBlock (twice, midi);
    // 512 samples are two full turns of the ring, so the position comes back to 44.
    EXPECT_EQ (probe.scopeWritePos(), 300 - 256) << "a 512-sample block ends where it started";
}

TEST_F (FeedFixture, EmptyOrClearedBlocksReadZero)
{
    juce::AudioBuffer<float> buffer (2, 256);
    fillWith (buffer, [] (int, int) { return 0.5f; });
    processor->processBlock (buffer, midi);
    ASSERT_GT (processor->inputLevelL.load(), 0.0f);

    // The level comes from the current block only: a cleared block reads exactly zero, with no
    // decay carried from the block before.
    buffer.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->inputLevelL.load(), 0.0f);
}
