// nebrisk-bench: times processBlock against the bare 4x oversampler round trip.

#include "Noise.h"
#include "PluginProcessor.h"
#include "dsp/Oversampler.h"
#include "params/ParameterIds.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iomanip>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double secondsPerRun = 30.0;
constexpr int repetitions = 5;

const char* const modeNames[] = {"hard_clip", "soft_clip", "bitcrush", "foldback"};

/** Best of several runs, in nanoseconds per sample frame. */
template <typename ProcessFn>
double timeBlocks (int blockSize, ProcessFn&& process)
{
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (42);
    nebrisk::fillNoise (source, random, 0.5f);

    const auto numBlocks = (int) (secondsPerRun * sampleRate / blockSize);
    auto best = std::numeric_limits<double>::max();

    for (int r = 0; r < repetitions; ++r)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.makeCopyOf (source, true);
            process (buffer);
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count() / ((double) numBlocks * blockSize));
    }

    return best;
}

double timeOversampler (int blockSize)
{
    nebrisk::Oversampler oversampling;
    oversampling.initProcessing ((size_t) blockSize);

    return timeBlocks (blockSize,
                       [&] (juce::AudioBuffer<float>& buffer)
                       {
                           juce::dsp::AudioBlock<float> block (buffer);
                           oversampling.processSamplesUp (block);
                           oversampling.processSamplesDown (block);
                       });
}

double timeProcessor (int blockSize, int mode, bool glitch)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->setRandomSeed (1);
    processor->prepareToPlay (sampleRate, blockSize);

    auto set = [&] (const char* id, float plain)
    {
        auto* param = processor->parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    set (nebrisk::params::drive, 100.0f);
    set (nebrisk::params::mode, (float) mode);
    set (nebrisk::params::glitchOn, glitch ? 1.0f : 0.0f);

    // Every row covers every step, so all five effects run in every block.
    for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
        processor->glitchPattern[row][0].store (glitch ? 16 : 0);

    juce::MidiBuffer midi;
    return timeBlocks (blockSize, [&] (juce::AudioBuffer<float>& buffer) { processor->processBlock (buffer, midi); });
}

void printRow (const juce::String& name, int blockSize, double nsPerSample)
{
    const auto realtimeFactor = 1.0e9 / sampleRate / nsPerSample;
    std::cout << std::left << std::setw (28) << name.toStdString() << " block " << std::setw (4) << blockSize
              << std::right << std::fixed << std::setprecision (2) << std::setw (9) << nsPerSample << " ns/sample"
              << std::setw (10) << std::setprecision (0) << realtimeFactor << "x realtime" << std::endl;
}
} // namespace

int main (int argc, char* argv[])
{
    // Options are answered before JUCE starts, so that they work without a display.
    if (argc == 2 && std::string (argv[1]) == "--version")
    {
        std::cout << "nebrisk-bench " << NEBRISK_VERSION << "\n";
        return 0;
    }

    if (argc > 1)
    {
        std::cout << "usage: nebrisk-bench\n\nTimes processBlock at 48 kHz stereo (drive 100, blocks of 64 and 512),\n"
                     "for each distortion mode with the glitch stage off and with all five rows active, and\n"
                     "the bare 4x oversampler round trip on the same blocks. ns/sample is per stereo frame;\n"
                     "the last line is the worst 512-sample case divided by the bare round trip.\n"
                     "\n"
                     "  -h, --help   show this help\n"
                     "  --version    print the version\n";
        return std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h" ? 0 : 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    double worstRatio = 0.0;

    for (const auto blockSize : {64, 512})
    {
        const auto bare = timeOversampler (blockSize);
        printRow ("oversampler_round_trip", blockSize, bare);

        for (int mode = 0; mode < 4; ++mode)
        {
            for (const auto glitch : {false, true})
            {
                const auto ns = timeProcessor (blockSize, mode, glitch);
                printRow (juce::String (modeNames[mode]) + (glitch ? "+glitch_all" : ""), blockSize, ns);

                if (blockSize == 512)
                    worstRatio = std::max (worstRatio, ns / bare);
            }
        }
    }

    std::cout << "worst_ratio_to_oversampler " << std::setprecision (2) << worstRatio << std::endl;
    return 0;
}
