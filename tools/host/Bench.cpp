#include "Bench.h"

#include "HostedAccess.h"
#include "Noise.h"
#include "params/ParameterIds.h"

#include <iostream>

namespace nebrisk::host
{
namespace
{
constexpr double benchRate = 48000.0;

struct Figure
{
    double nsPerSample = 0.0;
    double realTimeFactor = 0.0;
};

/** One run: processes secondsPerRun of the shared input in blocks of blockSize. */
Figure timeRun (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                double secondsPerRun)
{
    const auto numChannels =
        std::max ({processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 1});
    processor.prepareToPlay (benchRate, blockSize);
    processor.setRateAndBufferSizeDetails (benchRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    const auto totalBlocks = (int) (secondsPerRun * benchRate / blockSize);
    const auto warmUpBlocks = (int) (0.25 * benchRate / blockSize);
    int readPos = 0;
    juce::int64 ticks = 0;

    for (int b = 0; b < warmUpBlocks + totalBlocks; ++b)
    {
        if (readPos + blockSize > input.getNumSamples())
            readPos = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input, ch % input.getNumChannels(), readPos, blockSize);

        readPos += blockSize;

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
    return {seconds * 1.0e9 / frames, (frames / benchRate) / std::max (seconds, 1.0e-12)};
}
} // namespace

int runBench (const juce::StringArray& plugins, double secondsPerRun)
{
    // The same noise for every plug-in and run.
    juce::AudioBuffer<float> input (2, (int) benchRate);
    juce::Random random (2024);

    nebrisk::fillNoise (input, random, 0.5f);

    std::cout << "48000 Hz, " << secondsPerRun << " s of audio per run; ns per sample frame (all channels), "
              << "real-time factor\n";
    std::cout << juce::String ("plug-in").paddedRight (' ', 34) << juce::String ("setting").paddedRight (' ', 10)
              << juce::String ("block").paddedLeft (' ', 6) << juce::String ("ns/sample").paddedLeft (' ', 12)
              << juce::String ("x real time").paddedLeft (' ', 13) << "\n";

    int failures = 0;

    for (const auto& plugin : plugins)
    {
        juce::String error;
        auto access = HostedAccess::open (plugin, error);
        std::unique_ptr<juce::AudioProcessor> processor;

        if (access != nullptr)
            processor = access->create();

        if (processor == nullptr)
        {
            std::cout << "nebrisk-host: " << (error.isNotEmpty() ? error : "cannot instantiate " + plugin) << "\n";
            ++failures;
            continue;
        }

        const auto label = (access->getDescription().name + " (" + access->formatName() + ")").substring (0, 33);
        const auto isOurs = access->getDescription().name == "Nebrisk Tessit";
        juce::StringArray settingNames{"default"};

        if (isOurs)
            settingNames.add ("heavy");

        for (const auto& setting : settingNames)
        {
            if (setting == "heavy")
            {
                Settings heavy;
                heavy.params = {{params::drive, 100.0f}, {params::mode, 3.0f}, {params::glitchOn, 1.0f}};
                heavy.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
                applySettings (*access, *processor, heavy);
            }

            for (auto blockSize : {64, 512})
            {
                const auto figure = timeRun (*processor, input, blockSize, secondsPerRun);
                std::cout << label.paddedRight (' ', 34) << setting.paddedRight (' ', 10)
                          << juce::String (blockSize).paddedLeft (' ', 6)
                          << juce::String (figure.nsPerSample, 1).paddedLeft (' ', 12)
                          << juce::String (figure.realTimeFactor, 1).paddedLeft (' ', 13) << "\n";
            }
        }
    }

    return failures == 0 ? 0 : 1;
}
} // namespace nebrisk::host
