// nebrisk-bench: times processBlock against the bare 4x oversampler round trip.

#include "Noise.h"
#include "PluginProcessor.h"
#include "dsp/Oversampler.h"
#include "params/ParameterIds.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <memory>
#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double secondsPerRun = 30.0;
constexpr int repetitions = 5;

const char* const modeNames[] = {"hard_clip", "soft_clip", "bitcrush", "foldback"};

/** One thing to time on blocks of one size: processes one block in place. */
struct Case
{
    juce::String name;
    int blockSize = 0;
    std::function<void (juce::AudioBuffer<float>&)> process;
    double bestNs = std::numeric_limits<double>::max();
};

/** Processes secondsPerRun of the same noise block by block and keeps the best time per frame. */
void timeOneRun (Case& c)
{
    juce::AudioBuffer<float> source (2, c.blockSize), buffer (2, c.blockSize);
    juce::Random random (42);
    nebrisk::fillNoise (source, random, 0.5f);

    const auto numBlocks = (int) (secondsPerRun * sampleRate / c.blockSize);
    const auto start = std::chrono::steady_clock::now();

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.makeCopyOf (source, true);
        c.process (buffer);
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    c.bestNs = std::min (c.bestNs, elapsed.count() / ((double) numBlocks * c.blockSize));
}

/** The bare round trip through an oversampler: JUCE's is the baseline every ratio is taken to. */
template <typename OversamplerType>
Case oversamplerCase (const char* name, int blockSize)
{
    auto oversampling = std::make_shared<OversamplerType>();
    oversampling->initProcessing ((size_t) blockSize);

    return {name, blockSize,
            [oversampling] (juce::AudioBuffer<float>& buffer)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                oversampling->processSamplesUp (block);
                oversampling->processSamplesDown (block);
            }};
}

/** The glitch stage off, on with no row active, or on with every row active on every step. */
enum class Glitch
{
    off,
    idle,
    all
};

Case processorCase (const juce::String& name, int blockSize, int mode, Glitch glitch)
{
    std::shared_ptr<RavokDistortionProcessor> processor = std::make_unique<RavokDistortionProcessor>();
    processor->setRandomSeed (1);
    processor->prepareToPlay (sampleRate, blockSize);

    auto set = [&] (const char* id, float plain)
    {
        auto* param = processor->parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    set (nebrisk::params::drive, 100.0f);
    set (nebrisk::params::mode, (float) mode);
    set (nebrisk::params::glitchOn, glitch != Glitch::off ? 1.0f : 0.0f);

    // Every row covers every step, so all five effects run in every block.
    for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
        processor->pattern.setCell (row, 0, glitch == Glitch::all ? 16 : 0);

    return {name, blockSize, [processor, midi = juce::MidiBuffer()] (juce::AudioBuffer<float>& buffer) mutable {
                processor->processBlock (buffer, midi);
            }};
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
                     "for each distortion mode with the glitch stage off, on with no row active and with all\n"
                     "five rows active, and the bare 4x oversampler round trip on the same blocks. ns/sample\n"
                     "is per stereo frame. Then the worst case divided by the bare round trip at 512 and at\n"
                     "64-sample blocks, and the most the glitch stage on with no row active costs over off.\n"
                     "\n"
                     "  -h, --help   show this help\n"
                     "  --version    print the version\n";
        return std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h" ? 0 : 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    // Every case is set up first, then each round times every case once, in turn: a stretch of
    // load elsewhere on the machine costs each case one round, not one case all of its runs.
    const char* const glitchSuffixes[] = {"", "+glitch_idle", "+glitch_all"};
    const int blockSizes[] = {64, 512};
    std::vector<Case> cases;

    for (const auto blockSize : blockSizes)
    {
        cases.push_back (oversamplerCase<nebrisk::JuceOversampler> ("oversampler_round_trip", blockSize));
        cases.push_back (oversamplerCase<nebrisk::Oversampler> ("own_oversampler_round_trip", blockSize));

        for (int mode = 0; mode < 4; ++mode)
            for (const auto glitch : {Glitch::off, Glitch::idle, Glitch::all})
                cases.push_back (processorCase (juce::String (modeNames[mode]) + glitchSuffixes[(int) glitch],
                                                blockSize, mode, glitch));
    }

    for (int round = 0; round < repetitions; ++round)
        for (auto& c : cases)
            timeOneRun (c);

    // Per block size: JUCE's bare round trip, ours, then each mode off, idle and all (the order above).
    std::vector<double> ratios;
    double worstIdleCost = 0.0;
    size_t index = 0;

    for (const auto blockSize : blockSizes)
    {
        const auto bare = cases[index].bestNs;
        printRow (cases[index].name, blockSize, bare);
        printRow (cases[index + 1].name, blockSize, cases[index + 1].bestNs);
        index += 2;
        double worstRatio = 0.0;

        for (int mode = 0; mode < 4; ++mode, index += 3)
        {
            for (size_t k = 0; k < 3; ++k)
            {
                printRow (cases[index + k].name, blockSize, cases[index + k].bestNs);
                worstRatio = std::max (worstRatio, cases[index + k].bestNs / bare);
            }

            worstIdleCost = std::max (worstIdleCost, cases[index + 1].bestNs / cases[index].bestNs - 1.0);
        }

        ratios.push_back (worstRatio);
    }

    // The first line keeps its name for the 512-sample blocks.
    std::cout << "worst_ratio_to_oversampler " << std::setprecision (2) << ratios[1] << std::endl;
    std::cout << "worst_ratio_to_oversampler_64 " << std::setprecision (2) << ratios[0] << std::endl;
    std::cout << "glitch_idle_cost_percent " << std::setprecision (1) << 100.0 * worstIdleCost << std::endl;
    return 0;
}
