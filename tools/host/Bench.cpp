/*
 * Times hosted plug-ins on one second of shared stereo noise at 48 kHz, looping it as needed.
 * runBench opens every plug-in first, with one Instance per setting. It then makes a Case for each
 * instance at block sizes 64 and 512, and in each round calls timeRun on every case in turn,
 * keeping the run with the lowest ns per sample. timeRun prepares the processor for its own block
 * size and releases it afterwards, so the two cases that share a processor each start from their
 * own preparation.
 */
#include "Bench.h"

#include "HostedAccess.h"
#include "Noise.h"
#include "params/ParameterIds.h"

#include <iostream>
#include <memory>
#include <vector>

namespace nebrisk::host
{
namespace
{
// Used both to prepare the processor and to turn block counts into seconds of audio.
constexpr double benchRate = 48000.0;

// nsPerSample is the timed nanoseconds divided by the frames processed; realTimeFactor is the
// audio duration over the timed duration, so 5 s of audio processed in 0.05 s gives 100.
struct Figure
{
    double nsPerSample = 0.0;
    double realTimeFactor = 0.0;
};

/** One run: processes secondsPerRun of the shared input in blocks of blockSize. */
Figure timeRun (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                double secondsPerRun)
{
    // At least one channel, so the buffer and the copy loop below have something to fill even when
    // the processor reports no channels.
    const auto numChannels =
        std::max ({processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 1});
    // Same order as Rig::prepare: prepareToPlay first, then the details.
    processor.prepareToPlay (benchRate, blockSize);
    processor.setRateAndBufferSizeDetails (benchRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    // Truncated: 10 s at 512 gives 937 blocks, not 937.5, which is why frames below is counted
    // from totalBlocks.
    const auto totalBlocks = (int) (secondsPerRun * benchRate / blockSize);
    // A quarter second of untimed blocks before timing starts: 187 blocks at 64, 23 at 512.
    const auto warmUpBlocks = (int) (0.25 * benchRate / blockSize);
    int readPos = 0;
    juce::int64 ticks = 0;

    for (int b = 0; b < warmUpBlocks + totalBlocks; ++b)
    {
        // Wraps when a block would run past the 48000 samples: at 512 it restarts after 93 blocks,
        // so the last 384 samples are never used at that size.
        if (readPos + blockSize > input.getNumSamples())
            readPos = 0;

        // With the two-channel input, any channel beyond the second reuses left or right.
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input, ch % input.getNumChannels(), readPos, blockSize);

        readPos += blockSize;

        // Only processBlock is timed, not the copy into the buffer.
        const auto start = juce::Time::getHighResolutionTicks();
        processor.processBlock (buffer, midi);
        const auto end = juce::Time::getHighResolutionTicks();
        midi.clear();

        if (b >= warmUpBlocks)
            ticks += end - start;
    }

    processor.releaseResources();

    const auto seconds = juce::Time::highResolutionTicksToSeconds (ticks);
    const auto frames = (double) totalBlocks * blockSize;
    // The floor on seconds keeps the factor finite when no ticks were counted.
    return {seconds * 1.0e9 / frames, (frames / benchRate) / std::max (seconds, 1.0e-12)};
}
} // namespace

int runBench (const juce::StringArray& plugins, double secondsPerRun, int rounds)
{
    // The same noise for every plug-in and run.
    juce::AudioBuffer<float> input (2, (int) benchRate);
    // A fixed seed gives the same input on every invocation of the tool.
    juce::Random random (2024);

    nebrisk::fillNoise (input, random, 0.5f);

    std::cout << "48000 Hz, " << secondsPerRun << " s of audio per run, best of " << rounds
              << " rounds; ns per sample frame (all channels), real-time factor\n";
    std::cout << juce::String ("plug-in").paddedRight (' ', 34) << juce::String ("setting").paddedRight (' ', 10)
              << juce::String ("block").paddedLeft (' ', 6) << juce::String ("ns/sample").paddedLeft (' ', 12)
              << juce::String ("x real time").paddedLeft (' ', 13) << "\n";

    // Every instance is made first, ours twice (default and heavy), and each round times every
    // case once in turn: a stretch of load from elsewhere on the machine then costs every
    // plug-in a round, not one plug-in its only run.
    struct Instance
    {
        std::unique_ptr<HostedAccess> access;
        std::unique_ptr<juce::AudioProcessor> processor;
        juce::String label, setting;
    };

    struct Case
    {
        Instance* instance;
        int blockSize;
        Figure best;
    };

    std::vector<std::unique_ptr<Instance>> instances;
    int failures = 0;

    for (const auto& plugin : plugins)
    {
        juce::StringArray settingNames{"default"};

        // settingNames may grow inside this loop, so for our plug-in a second pass makes the heavy
        // instance.
        for (int s = 0; s < settingNames.size(); ++s)
        {
            juce::String error;
            auto instance = std::make_unique<Instance>();
            instance->access = HostedAccess::open (plugin, error);

            if (instance->access != nullptr)
                instance->processor = instance->access->create();

            if (instance->processor == nullptr)
            {
                std::cout << "nebrisk-host: " << (error.isNotEmpty() ? error : "cannot instantiate " + plugin) << "\n";
                ++failures;
                // Skips the rest of this plug-in's settings; the other plug-ins are still timed,
                // and the exit code becomes 1.
                break;
            }

            const auto& description = instance->access->getDescription();
            // Cut to 33 characters so the label and a space fit the 34-wide column.
            instance->label = (description.name + " (" + instance->access->formatName() + ")").substring (0, 33);
            instance->setting = settingNames[s];

            // Only on the first pass, so "heavy" is appended once.
            if (description.name == "Nebrisk Tessit" && s == 0)
                settingNames.add ("heavy");

            if (instance->setting == "heavy")
            {
                Settings heavy;
                heavy.params = {{params::drive, 100.0f}, {params::mode, 3.0f}, {params::glitchOn, 1.0f}};
                heavy.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
                applySettings (*instance->access, *instance->processor, heavy);
            }

            instances.push_back (std::move (instance));
        }
    }

    std::vector<Case> cases;

    // Both block sizes share the instance's processor.
    for (auto& instance : instances)
        for (auto blockSize : {64, 512})
            cases.push_back ({instance.get(), blockSize, {}});

    for (int round = 0; round < rounds; ++round)
    {
        for (auto& c : cases)
        {
            const auto figure = timeRun (*c.instance->processor, input, c.blockSize, secondsPerRun);

            // Round 0 seeds best; later rounds replace it only with a lower ns figure, and the
            // real-time factor goes along with that run.
            if (round == 0 || figure.nsPerSample < c.best.nsPerSample)
                c.best = figure;
        }
    }

    for (const auto& c : cases)
        std::cout << c.instance->label.paddedRight (' ', 34) << c.instance->setting.paddedRight (' ', 10)
                  << juce::String (c.blockSize).paddedLeft (' ', 6)
                  << juce::String (c.best.nsPerSample, 1).paddedLeft (' ', 12)
                  << juce::String (c.best.realTimeFactor, 1).paddedLeft (' ', 13) << "\n";

    return failures == 0 ? 0 : 1;
}
} // namespace nebrisk::host
