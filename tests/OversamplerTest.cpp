/*
 * Checks bit for bit that the processor's oversampler matches the JUCE-based reference. compare
 * builds one of each from a BlockPlan and cuts a feed into the plan's cycled block sizes. For each
 * block it upsamples copies of the same input and compares them, shapes both with distort,
 * downsamples in place and compares again. renderThrough runs one oversampler over a whole buffer
 * the same way. Each oversampler gets initProcessing with its largest block before any
 * processSamplesUp, and each processSamplesUp is followed by processSamplesDown on the same block.
 */
#include "dsp/Oversampler.h"
#include "helpers/AudioHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The processor's oversampler against JUCE's with the same settings: the same bits, upsampled
// and back down, for any input, block size and channel count.
namespace
{
using Signal = std::function<float (int channel, int64_t sample, juce::Random&)>;

struct Feed
{
    const char* name;
    Signal signal;
};

// Each feed maps a channel and an absolute sample index to a value, drawing from the shared Random
// where it needs one. full_scale_square flips every 37 samples, with channel 1 in opposite phase:
// at i = 0, channel 0 gives (0 + 0) % 2 = 0, so -1, and channel 1 gives +1; at i = 37 both swap.
const Feed feeds[] = {
    {"noise", [] (int, int64_t, juce::Random& r) { return 2.0f * r.nextFloat() - 1.0f; }},
    {"silence", [] (int, int64_t, juce::Random&) { return 0.0f; }},
    {"full_scale_square", [] (int ch, int64_t i, juce::Random&) { return ((i / 37 + ch) % 2) != 0 ? 1.0f : -1.0f; }},
    {"denormals", [] (int ch, int64_t i, juce::Random&)
     { return (ch == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (i % 1000); }},
    {"tiny_then_loud", [] (int, int64_t i, juce::Random& r)
     { return i < 3000 ? 1.0e-9f * (2.0f * r.nextFloat() - 1.0f) : 4.0f * (2.0f * r.nextFloat() - 1.0f); }},
    {"huge", [] (int, int64_t, juce::Random& r) { return 1.0e30f * (2.0f * r.nextFloat() - 1.0f); }},
};

/** What the drive stage does in between, so the way down sees worked-on samples. */
void distort (juce::dsp::AudioBlock<float> block)
{
    // tanh (3x) keeps every output inside [-1, 1]: 0.5 becomes tanh (1.5), about 0.905, and the
    // huge feed saturates to ±1. It writes through the block's own pointers, in place.
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.setSample ((int) ch, (int) i, std::tanh (3.0f * block.getSample ((int) ch, (int) i)));
}

/** The first place where two blocks differ in their bits, or an empty string. */
std::string firstDifference (const juce::dsp::AudioBlock<float>& a, const juce::dsp::AudioBlock<float>& b,
                             size_t channels)
{
    if (a.getNumSamples() != b.getNumSamples())
        return "lengths " + std::to_string (a.getNumSamples()) + " and " + std::to_string (b.getNumSamples());

    // memcmp compares bits, so 0.0 against -0.0 counts as a difference while two NaNs with the
    // same bits do not. A whole channel is checked first and is scanned sample by sample only when
    // it differs. std::to_string prints six decimals, so two denormals with different bits both
    // show as 0.000000 in the message.
    for (size_t ch = 0; ch < channels; ++ch)
        if (std::memcmp (a.getChannelPointer (ch), b.getChannelPointer (ch), a.getNumSamples() * sizeof (float)) != 0)
            for (size_t i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getChannelPointer (ch) + i, b.getChannelPointer (ch) + i, sizeof (float)) != 0)
                    return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + ": " +
                           std::to_string (a.getSample ((int) ch, (int) i)) + " against " +
                           std::to_string (b.getSample ((int) ch, (int) i));

    return {};
}

// preparedSize sizes both buffers and each initProcessing, so it must be at least every non-zero
// entry of blockSizes: stereo_odd_sizes prepares 1021, its largest.
struct BlockPlan
{
    int channels;
    int preparedSize;
    std::vector<int> blockSizes; // cycled; 0 means a reset here
};

/** Feeds both oversamplers the same blocks; returns where they first part, or an empty string. */
std::string compare (const Feed& feed, const BlockPlan& run, int64_t totalSamples)
{
    nebrisk::JuceOversampler reference;
    nebrisk::Oversampler ours;
    reference.initProcessing ((size_t) run.preparedSize);
    ours.initProcessing ((size_t) run.preparedSize);

    juce::Random random (11);
    juce::AudioBuffer<float> a (run.channels, run.preparedSize), b (run.channels, run.preparedSize);
    int64_t position = 0;
    size_t next = 0;

    // blockSizes needs at least one non-zero entry, since a 0 resets without moving position. The
    // last block is not trimmed: 512-sample blocks reach 19968 after 39 blocks, and the 40th runs
    // to 20480.
    while (position < totalSamples)
    {
        const auto size = run.blockSizes[next++ % run.blockSizes.size()];

        if (size == 0)
        {
            reference.reset();
            ours.reset();
            continue;
        }

        for (int i = 0; i < size; ++i)
            for (int ch = 0; ch < run.channels; ++ch)
                a.setSample (ch, i, feed.signal (ch, position + i, random));

        // Each oversampler works on its own buffer in place, so b is made a copy of a to give both
        // the same input bits.
        b.makeCopyOf (a, true);
        juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), (size_t) run.channels, (size_t) size);
        juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), (size_t) run.channels, (size_t) size);

        auto upA = reference.processSamplesUp (blockA);
        auto upB = ours.processSamplesUp (blockB);

        if (auto where = firstDifference (upA, upB, (size_t) run.channels); !where.empty())
            return "upsampled, block at " + std::to_string (position) + ", " + where;

        distort (upA);
        distort (upB);
        // The way down writes into blockA and blockB, that is into a and b over their input, and
        // the second comparison reads them there.
        reference.processSamplesDown (blockA);
        ours.processSamplesDown (blockB);

        if (auto where = firstDifference (blockA, blockB, (size_t) run.channels); !where.empty())
            return "downsampled, block at " + std::to_string (position) + ", " + where;

        position += size;
    }

    return {};
}
} // namespace

TEST (Oversampler, SameBitsAsJucesForEveryFeedBlockSizeAndLayout)
{
    // Cycled over 20000 samples, this plan reaches size 200 before the run ends, since 1 + 2 + ...
    // + 200 = 20100.
    std::vector<int> everySizeTo600;
    for (int size = 1; size <= 600; ++size)
        everySizeTo600.push_back (size);

    const struct
    {
        const char* name;
        BlockPlan run;
    } runs[] = {
        {"stereo_512", {2, 512, {512}}},
        {"stereo_4096", {2, 4096, {4096}}},
        {"stereo_1", {2, 1, {1}}},
        {"stereo_odd_sizes", {2, 1021, {1, 7, 1021, 3, 500, 64, 999}}},
        {"stereo_every_size_to_600", {2, 600, everySizeTo600}},
        {"stereo_resets", {2, 256, {256, 0, 17, 0, 0, 255}}},
        {"mono_512", {1, 512, {512}}},
        {"mono_odd_sizes", {1, 333, {1, 333, 2, 100}}},
    };

    // Six feeds by eight runs gives 48 comparisons; EXPECT_EQ carries on after a failure and names
    // the pair.
    for (const auto& feed : feeds)
        for (const auto& r : runs)
            EXPECT_EQ (compare (feed, r.run, 20000), "") << feed.name << " / " << r.name;
}

namespace
{
/** The whole feed through an oversampler, cut into blocks of the given sizes (cycled), up,
    distorted and down again: the output at the base rate. */
template <typename OversamplerType>
juce::AudioBuffer<float> renderThrough (OversamplerType& oversampler, const Feed& feed, int channels,
                                        const std::vector<int>& blockSizes, int totalSamples)
{
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    oversampler.initProcessing ((size_t) largest);
    juce::Random random (11);
    juce::AudioBuffer<float> out (channels, totalSamples);

    // The whole feed is drawn before any cutting, with channel inside sample as in compare, so the
    // same seed gives the same input however the blocks fall.
    for (int i = 0; i < totalSamples; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.setSample (ch, i, feed.signal (ch, i, random));

    // Each block is a view into out at start, so the output replaces the input in place; std::min
    // trims the last block to what is left.
    for (int start = 0, next = 0; start < totalSamples; ++next)
    {
        const auto size = std::min (blockSizes[(size_t) next % blockSizes.size()], totalSamples - start);
        juce::dsp::AudioBlock<float> block (out.getArrayOfWritePointers(), (size_t) channels, (size_t) start,
                                            (size_t) size);
        distort (oversampler.processSamplesUp (block));
        oversampler.processSamplesDown (block);
        start += size;
    }

    return out;
}
} // namespace

// With a snap grid, however the input is cut, the bits are those JUCE's oversampler gives for
// blocks of the grid's length: the processor's renders are then the same at every block size.
TEST (Oversampler, OnASnapGridEveryCutGivesTheBitsOfBlocksOfTheGrid)
{
    // 100 divides 6000, so the reference runs exactly sixty blocks of the grid's length.
    constexpr int grid = 100, total = 6000;
    std::vector<int> everySizeTo300;
    for (int size = 1; size <= 300; ++size)
        everySizeTo300.push_back (size);

    const struct
    {
        const char* name;
        int channels;
        std::vector<int> blockSizes;
    } cuts[] = {
        {"stereo_1", 2, {1}},
        {"stereo_2", 2, {2}},
        {"stereo_odd_sizes", 2, {1, 7, 1021, 3, 500, 64, 999}},
        {"stereo_every_size_to_300", 2, everySizeTo300},
        {"mono_odd_sizes", 1, {1, 333, 2, 100}},
    };

    for (const auto& feed : feeds)
        for (const auto& cut : cuts)
        {
            nebrisk::JuceOversampler reference;
            nebrisk::Oversampler ours;
            // The snap interval is set before renderThrough calls initProcessing, and only ours
            // gets it.
            ours.setSnapInterval (grid);
            auto expected = renderThrough (reference, feed, cut.channels, {grid}, total);
            auto actual = renderThrough (ours, feed, cut.channels, cut.blockSizes, total);
            EXPECT_EQ (firstDifference (juce::dsp::AudioBlock<float> (expected), juce::dsp::AudioBlock<float> (actual),
                                        (size_t) cut.channels),
                       "")
                << feed.name << " / " << cut.name;
        }
}

TEST (Oversampler, ReportsJucesLatency)
{
    // Both are default-constructed with no initProcessing, so the latency is read before any
    // preparation.
    EXPECT_EQ (nebrisk::Oversampler().getLatencyInSamples(), nebrisk::JuceOversampler().getLatencyInSamples());
    EXPECT_GT (nebrisk::Oversampler().getLatencyInSamples(), 0.0f);
}
