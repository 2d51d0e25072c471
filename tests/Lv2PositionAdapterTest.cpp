#include "helpers/ProcessorFixture.h"
#include "helpers/TestPlayHead.h"
#include "dsp/StepClock.h"
#include "formats/lv2/Lv2PositionAdapter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

// The LV2 play-head adapter, driven by sequences of time:Position messages as JUCE's LV2 wrapper
// hands them on: 48 kHz, 480-sample blocks, so a block is 0.02 quarter notes at 120 BPM and
// 0.015 at 90.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** One time:Position message; the fields a host left out are empty. */
struct Message
{
    bool rolling = true;
    std::optional<double> bpm;
    std::optional<juce::int64> frame;
    std::optional<double> beat;
    std::optional<juce::int64> bar;
};

struct Block
{
    std::optional<Message> message; // none: no message arrived in this block
    bool expectRolling;
    double expectPpq; // read only when rolling
    std::optional<double> expectBpm;
};

struct SequenceCase
{
    const char* name;
    std::vector<Block> blocks;
};

std::ostream& operator<< (std::ostream& os, const SequenceCase& c)
{
    return os << c.name;
}

juce::AudioPlayHead::PositionInfo toPosition (const Message& m)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (m.rolling);

    if (m.bpm)
        info.setBpm (*m.bpm);

    if (m.frame)
        info.setTimeInSamples (*m.frame);

    if (m.beat)
        info.setPpqPosition (*m.beat);

    if (m.bar)
    {
        info.setBarCount (*m.bar);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
    }

    return info;
}

Message rollingAt (juce::int64 frame, std::optional<double> bpm = {})
{
    Message m;
    m.frame = frame;
    m.bpm = bpm;
    return m;
}

Message stopped (std::optional<double> bpm = {})
{
    Message m;
    m.rolling = false;
    m.bpm = bpm;
    return m;
}

// At 120 BPM frame 48000 (one second) is 2 quarter notes and frame 96000 is 4, one bar of 4/4.
const SequenceCase sequences[] = {
    {"NoMessageRunsAsAStoppedHostWithoutTempo", {{{}, false, 0, {}}, {{}, false, 0, {}}}},
    {"ArdourEveryBlockBarAndFrameNoBeat",
     {{Message{true, 120.0, 96000, {}, 1}, true, 4.0, 120.0},
      {Message{true, 120.0, 96480, {}, 1}, true, 4.02, 120.0},
      {Message{true, 120.0, 96960, {}, 1}, true, 4.04, 120.0}}},
    {"JalvOneMessageAtStartThenNoneIsCarried",
     {{rollingAt (48000), true, 2.0, {}}, {{}, true, 2.02, {}}, {{}, true, 2.04, {}}, {{}, true, 2.06, {}}}},
    {"HostBeatIsUsedAsSentAndCarriedBetweenMessages",
     {{Message{true, 90.0, {}, 7.5, {}}, true, 7.5, 90.0},
      {{}, true, 7.515, 90.0},
      {Message{true, 90.0, {}, 2.0, {}}, true, 2.0, 90.0}}},
    {"StopFallsBackToTheInternalClockAtTheLastTempo",
     {{rollingAt (0, 90.0), true, 0.0, 90.0}, {stopped(), false, 0, 90.0}, {{}, false, 0, 90.0}}},
    {"StoppedTempoIsKeptForTheNextStart", {{stopped (90.0), false, 0, 90.0}, {rollingAt (48000), true, 1.5, 90.0}}},
    {"RelocateReanchorsAtTheNewSampleTime",
     {{rollingAt (0, 120.0), true, 0.0, 120.0},
      {rollingAt (480, 120.0), true, 0.02, 120.0},
      {rollingAt (480000, 120.0), true, 20.0, 120.0},
      {{}, true, 20.02, 120.0}}},
    {"TempoChangeWhileRollingIsIntegratedNotRederived",
     {{rollingAt (0, 120.0), true, 0.0, 120.0},
      {rollingAt (480, 60.0), true, 0.02, 60.0},
      {rollingAt (960, 60.0), true, 0.03, 60.0}}},
    {"UnusableTempoKeepsTheLastOne",
     {{rollingAt (0, 90.0), true, 0.0, 90.0}, {rollingAt (480, 0.0), true, 0.015, 90.0}}},
    {"RollingWithNothingToPlaceItStaysOnTheInternalClock",
     {{Message{true, 90.0, {}, {}, {}}, false, 0, 90.0}, {{}, false, 0, 90.0}}},
    {"StartAfterStopReanchorsEvenAtTheExpectedFrame",
     {{rollingAt (0, 120.0), true, 0.0, 120.0},
      {stopped (120.0), false, 0, 120.0},
      {rollingAt (960, 120.0), true, 0.04, 120.0}}},
};

struct Lv2PositionSequences : ::testing::TestWithParam<SequenceCase>
{
};
} // namespace

TEST_P (Lv2PositionSequences, GiveTheExpectedPositionInEveryBlock)
{
    nebrisk::lv2::Lv2PositionAdapter adapter;
    adapter.reset (rate);

    const auto& blocks = GetParam().blocks;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& block = blocks[i];
        juce::Optional<juce::AudioPlayHead::PositionInfo> fromHost;

        if (block.message)
            fromHost = toPosition (*block.message);

        const auto position = adapter.next (fromHost, blockSize);

        EXPECT_EQ (position.getIsPlaying(), block.expectRolling) << "block " << i;

        if (block.expectRolling)
        {
            ASSERT_TRUE (position.getPpqPosition().hasValue()) << "block " << i << ": rolling without a position";
            EXPECT_NEAR (*position.getPpqPosition(), block.expectPpq, 1.0e-9) << "block " << i;
        }

        if (block.expectBpm)
        {
            ASSERT_TRUE (position.getBpm().hasValue()) << "block " << i << ": the tempo was lost";
            EXPECT_DOUBLE_EQ (*position.getBpm(), *block.expectBpm) << "block " << i;
        }
        else
        {
            EXPECT_FALSE (position.getBpm().hasValue()) << "block " << i << ": a tempo no host sent";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Messages, Lv2PositionSequences, ::testing::ValuesIn (sequences),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Lv2PositionAdapter, ResetForgetsTheTransport)
{
    nebrisk::lv2::Lv2PositionAdapter adapter;
    adapter.reset (rate);
    adapter.next (toPosition (rollingAt (0, 90.0)), blockSize);
    adapter.reset (rate);

    const auto position = adapter.next (juce::nullopt, blockSize);
    EXPECT_FALSE (position.getIsPlaying());
    EXPECT_FALSE (position.getBpm().hasValue());
}

TEST (Lv2PositionAdapter, LongCarriedRunLandsExactlyOnTheHostsGrid)
{
    // jalv: one message at a start, then 125 blocks of 512 with none. Frame 2,064,000 is exactly
    // the start of sixteenth 344 at 120 BPM; a position summed block by block falls short of it.
    nebrisk::lv2::Lv2PositionAdapter adapter;
    adapter.reset (48000.0);
    adapter.next (toPosition (rollingAt (2000000)), 512);

    for (int block = 1; block < 125; ++block)
        adapter.next (juce::nullopt, 512);

    const auto position = adapter.next (juce::nullopt, 512);
    ASSERT_TRUE (position.getPpqPosition().hasValue());
    EXPECT_EQ (*position.getPpqPosition() * 4.0, 344.0);
}

//==============================================================================
// Whole host message streams: four bars at 120 BPM, 48 kHz, 480-sample blocks (800 blocks, a
// step every 12.5 blocks), as each host sends them while rolling from a given frame.
namespace
{
using Stream = std::function<std::optional<Message> (int block, juce::int64 frame)>;

constexpr int streamBlocks = 800;
constexpr double samplesPerQuarter = rate * 60.0 / 120.0;

/** The host's song position at a frame, in quarter notes. */
double songPpq (juce::int64 frame)
{
    return (double) frame / samplesPerQuarter;
}

/** The frame of a block as a host counting in 64 bits would send it, wrapping past INT64_MAX. */
juce::int64 frameOf (juce::int64 start, int block)
{
    return (juce::int64) ((juce::uint64) start + (juce::uint64) block * (juce::uint64) blockSize);
}

struct StreamCase
{
    const char* name;
    juce::int64 startFrame;
    Stream stream;
};

std::ostream& operator<< (std::ostream& os, const StreamCase& c)
{
    return os << c.name;
}

Message carlaAt (juce::int64 frame)
{
    // Carla: speed, frame, bar and the whole beat within it (bar-beat-tick beat minus one), tempo.
    const auto quarters = songPpq (frame);
    const auto bar = (juce::int64) std::floor (quarters / 4.0);
    return Message{true, 120.0, frame, std::floor (quarters - 4.0 * (double) bar), bar};
}

const Stream ardour = [] (int, juce::int64 frame) {
    return std::optional<Message> (Message{true, 120.0, frame, {}, (juce::int64) std::floor (songPpq (frame) / 4.0)});
};
const Stream jalv = [] (int block, juce::int64 frame)
{ return block == 0 ? std::optional<Message> (rollingAt (frame, 120.0)) : std::nullopt; };
const Stream carla = [] (int, juce::int64 frame) { return std::optional<Message> (carlaAt (frame)); };
const Stream songBeatAndFrame = [] (int, juce::int64 frame) {
    return std::optional<Message> (Message{true, 120.0, frame, songPpq (frame), {}});
};

const StreamCase exactStreams[] = {
    {"Ardour", 0, ardour},
    {"Jalv", 0, jalv},
    {"Carla", 0, carla},
    {"CarlaFromTheThirdBar", 192000, carla},
    {"SongBeatWithFrame", 0, songBeatAndFrame},
};

struct HostStreams : ::testing::TestWithParam<StreamCase>
{
};
} // namespace

TEST_P (HostStreams, PlaceEveryBlockAtTheHostsSongPositionAndVisitEveryStepInOrder)
{
    const auto& c = GetParam();
    nebrisk::lv2::Lv2PositionAdapter adapter;
    adapter.reset (rate);
    std::vector<int> steps;

    for (int block = 0; block < streamBlocks; ++block)
    {
        const auto frame = frameOf (c.startFrame, block);
        juce::Optional<juce::AudioPlayHead::PositionInfo> fromHost;

        if (const auto message = c.stream (block, frame))
            fromHost = toPosition (*message);

        const auto position = adapter.next (fromHost, blockSize);
        ASSERT_TRUE (position.getIsPlaying()) << "block " << block;
        ASSERT_TRUE (position.getPpqPosition().hasValue()) << "block " << block;
        ASSERT_NEAR (*position.getPpqPosition(), songPpq (frame), 1.0e-9) << "block " << block;

        const auto step = nebrisk::stepclock::stepForPpq (*position.getPpqPosition());

        if (steps.empty() || steps.back() != step)
            steps.push_back (step);
    }

    const auto firstStep = nebrisk::stepclock::stepForPpq (songPpq (c.startFrame));
    ASSERT_EQ (steps.size(), 64u) << "four bars are 64 steps";

    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (steps[i], (firstStep + (int) i) % 16) << "step change " << i;
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostStreams, ::testing::ValuesIn (exactStreams),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

// Sample times at the ends of the 64-bit range, where a sum of frames overflows. Near 2^63 a
// double holds a frame to 2048 samples, so a step (6000 samples) may start up to that late.
const StreamCase extremeStreams[] = {
    {"JalvOneMessageJustBelowInt64Max", int64Max - 100, jalv},
    {"ArdourRunningThroughInt64Max", int64Max - 400 * (juce::int64) blockSize, ardour},
    {"CarlaRunningThroughInt64Max", int64Max - 400 * (juce::int64) blockSize, carla},
    {"JalvOneMessageAtInt64Min", int64Min, jalv},
    {"ArdourPreRollThroughZero", -400 * (juce::int64) blockSize, ardour},
    {"CarlaFromANegativeFrame", -400 * (juce::int64) blockSize, carla},
};

struct ExtremeHostStreams : ::testing::TestWithParam<StreamCase>
{
};
} // namespace

TEST_P (ExtremeHostStreams, KeepTheClockStepping)
{
    const auto& c = GetParam();
    nebrisk::lv2::Lv2PositionAdapter adapter;
    adapter.reset (rate);
    int changes = 0, blocksOnStep = 0, longestStep = 0, lastStep = -1;

    for (int block = 0; block < streamBlocks; ++block)
    {
        const auto frame = frameOf (c.startFrame, block);
        juce::Optional<juce::AudioPlayHead::PositionInfo> fromHost;

        if (const auto message = c.stream (block, frame))
            fromHost = toPosition (*message);

        const auto position = adapter.next (fromHost, blockSize);
        ASSERT_TRUE (position.getIsPlaying()) << "block " << block;
        ASSERT_TRUE (position.getPpqPosition().hasValue() && std::isfinite (*position.getPpqPosition()))
            << "block " << block;

        const auto step = nebrisk::stepclock::stepForPpq (*position.getPpqPosition());
        ASSERT_TRUE (step >= 0 && step < 16) << "block " << block;

        if (step != lastStep)
        {
            changes += lastStep >= 0 ? 1 : 0;
            blocksOnStep = 0;
            lastStep = step;
        }

        longestStep = std::max (longestStep, ++blocksOnStep);
    }

    // 6000 samples a step plus 2048 of rounding: at most 17 blocks on one step.
    EXPECT_LE (longestStep, 17) << "the clock stalled";
    EXPECT_GE (changes, 50) << "four bars should change step about 63 times";
}

INSTANTIATE_TEST_SUITE_P (Frames, ExtremeHostStreams, ::testing::ValuesIn (extremeStreams),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// The processor reads the host's play head as it answers, whichever format hosts it (the LV2
// wrapper's play head answers with the adapter's position: tests/Lv2WrapperTest.cpp).
namespace
{
struct PlayHeadClockCase
{
    const char* name;
    bool hostAnswers;                 // false: the play head gives no position
    std::optional<juce::int64> frame; // a rolling position without a quarter-note position
    int blocks;
    int expectStep;
};

std::ostream& operator<< (std::ostream& os, const PlayHeadClockCase& c)
{
    return os << c.name;
}

// 48 kHz, 512-sample blocks at 120 BPM: a step is 6000 samples, reached on the 12th block.
// Frame 5 * 6000 + 100 lies in step 5.
const PlayHeadClockCase playHeadCases[] = {
    // No position is no transport: the own clock runs, as it does without a play head.
    {"WithoutPositionRunsTheInternalClock", false, {}, 12, 0},
    {"RollingSampleTimeWithoutBeatStaysOnTheInternalClock", true, 30100, 1, -1},
};

struct PlayHeadClock : ::testing::TestWithParam<PlayHeadClockCase>
{
};
} // namespace

TEST_P (PlayHeadClock, FollowsTheHostAsItAnswers)
{
    const auto& c = GetParam();
    auto processor = std::make_unique<RavokDistortionProcessor>();

    TestPlayHead playHead;
    playHead.hasPosition = c.hostAnswers;

    if (c.frame)
    {
        playHead.info.setIsPlaying (true);
        playHead.info.setBpm (120.0);
        playHead.info.setTimeInSamples (*c.frame);
    }

    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < c.blocks; ++b)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    EXPECT_EQ (processor->currentStep.load(), c.expectStep);
}

INSTANTIATE_TEST_SUITE_P (Hosts, PlayHeadClock, ::testing::ValuesIn (playHeadCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
