/*
 * Two command-line subcommands over a hosted plug-in. params prints one line per parameter. render
 * runs a stereo WAV file through the plug-in block by block and writes a 32-bit WAV; it can first
 * restore a state file and apply --set values, and can attach a fixed-tempo play head and save the
 * final state. Usage and instantiation problems return 2, file reading or writing failures return
 * 1, and success returns 0. The state file is loaded before the --set values are applied, so each
 * --set overrides the stored value.
 */
#include "Inspect.h"

#include "FixedTempoPlayHead.h"
#include "HostedAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace nebrisk::host
{
namespace
{
const char* const renderUsage =
    "usage: nebrisk-host render BUNDLE INPUT.wav OUTPUT.wav [--state FILE] [--set ID=VALUE]... [--block N]\n"
    "                           [--bpm N] [--save-state FILE]\n";

// Prints HostedAccess's one-line error and passes the null result on.
std::unique_ptr<HostedAccess> openBundle (const juce::String& bundle)
{
    juce::String error;
    auto access = HostedAccess::open (bundle, error);

    if (access == nullptr)
        std::cerr << "nebrisk-host: " << error << "\n";

    return access;
}
} // namespace

int listParameters (const juce::StringArray& args)
{
    if (args.size() != 1)
    {
        std::cerr << "usage: nebrisk-host params BUNDLE\n";
        return 2;
    }

    auto access = openBundle (args[0]);
    auto instance = access != nullptr ? access->create() : nullptr;

    if (instance == nullptr)
        return 2;

    for (auto* param : instance->getParameters())
    {
        // Only parameters of this type have an ID to show; the others print "?".
        const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
        // Columns: index, ID, name up to 64 characters, normalised default value, and that default
        // as text.
        std::cout << param->getParameterIndex() << "\t" << (withId != nullptr ? withId->getParameterID() : "?") << "\t"
                  << param->getName (64) << "\t" << param->getDefaultValue() << "\t"
                  << param->getText (param->getDefaultValue(), 64) << "\n";
    }

    return 0;
}

int renderThroughBundle (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray positional;
    juce::File stateIn, stateOut;
    Settings settings;
    int blockSize = 512;
    double bpm = 0.0;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option is only taken with its value when one follows; a trailing "--block" falls
        // through to the unexpected-argument branch.
        const auto hasValue = i + 1 < args.size();

        if (arg == "--state" && hasValue)
            stateIn = cwd.getChildFile (args[++i]);
        else if (arg == "--save-state" && hasValue)
            stateOut = cwd.getChildFile (args[++i]);
        else if (arg == "--block" && hasValue)
            blockSize = juce::jlimit (1, 65536, args[++i].getIntValue());
        else if (arg == "--bpm" && hasValue)
            bpm = args[++i].getDoubleValue();
        else if (arg == "--set" && hasValue && args[i + 1].containsChar ('='))
        {
            const auto setting = args[++i];
            settings.params[setting.upToFirstOccurrenceOf ("=", false, false)] =
                setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        }
        else if (!arg.startsWith ("--"))
            positional.add (arg);
        else
        {
            std::cerr << "nebrisk-host: unexpected argument " << arg << "\n" << renderUsage;
            return 2;
        }
    }

    // Exactly bundle, input and output, in that order.
    if (positional.size() != 3)
    {
        std::cerr << renderUsage;
        return 2;
    }

    auto access = openBundle (positional[0]);
    auto instance = access != nullptr ? access->create() : nullptr;

    if (instance == nullptr)
        return 2;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (cwd.getChildFile (positional[1]).createInputStream().release(), true));

    // Only stereo input is accepted, since the buffer and the writer are two-channel.
    if (reader == nullptr || reader->numChannels != 2)
    {
        std::cerr << "nebrisk-host: " << positional[1] << " is not a stereo WAV file\n";
        return 1;
    }

    // A default File means the option was not given.
    if (stateIn != juce::File())
    {
        juce::MemoryBlock block;

        if (!stateIn.loadFileAsData (block))
        {
            std::cerr << "nebrisk-host: cannot read " << stateIn.getFullPathName() << "\n";
            return 1;
        }

        access->setPluginState (*instance, block);
    }

    // applySettings is only called when --set values were given.
    if (!settings.params.empty() && !applySettings (*access, *instance, settings))
    {
        std::cerr << "nebrisk-host: the plug-in's state has no such parameter\n";
        return 2;
    }

    // The file's own rate drives processing.
    const auto sampleRate = reader->sampleRate;
    FixedTempoPlayHead playHead;
    playHead.sampleRate = sampleRate;

    if (bpm > 0.0)
    {
        playHead.bpm = bpm;
        instance->setPlayHead (&playHead);
    }

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    const auto output = cwd.getChildFile (positional[2]);
    // Deleted first so a longer old file leaves no tail after the new data.
    output.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (output);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream->openedOk() ? wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0) : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "nebrisk-host: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    stream.release(); // the writer owns it now
    const auto length = reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        // The last block may be shorter: 1000 samples at 512 become blocks of 512 and 488.
        const auto n = (int) std::min ((juce::int64) blockSize, length - position);
        // Shrinks or regrows without reallocating, then clears so samples the reader does not fill
        // start as silence.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        reader->read (&buffer, 0, n, position, true, true);
        // The play head reports each block's start position.
        playHead.samplePosition = position;
        instance->processBlock (buffer, midi);

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            std::cerr << "nebrisk-host: writing " << output.getFullPathName() << " failed\n";
            return 1;
        }
    }

    // The writer is reset before the state is saved, which closes the output file.
    instance->releaseResources();
    instance->setPlayHead (nullptr);
    writer.reset();

    if (stateOut != juce::File())
    {
        const auto block = access->getPluginState (*instance);

        // An empty state block counts as a failure to save.
        if (block.isEmpty() || !stateOut.replaceWithData (block.getData(), block.getSize()))
        {
            std::cerr << "nebrisk-host: cannot save the state to " << stateOut.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
} // namespace nebrisk::host
