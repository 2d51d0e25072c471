// nebrisk-render: renders an audio file through the processor offline.

#include "FixedTempoPlayHead.h"
#include "PluginProcessor.h"
#include "PresetLibrary.h"
#include "RenderOptions.h"
#include "formats/common/DecimalText.h"
#include "params/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <filesystem>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace
{
constexpr int exitIoError = 1;
constexpr int exitUsage = 2;

struct Failure
{
    int status;
    juce::String message;
};

/** A setting checked against its parameter, as the value that parameter takes. */
struct CheckedSetting
{
    juce::RangedAudioParameter* param;
    float normalised;

    void apply() const { param->setValueNotifyingHost (normalised); }
};

// Looks the ID up twice: in the parameter table for its kind, range and labels, and in the
// processor for the object that takes the value. A choice accepts a label, ignoring case and
// reading underscores as spaces, so "hard_clip" matches a label "Hard Clip". A toggle accepts on,
// off, true or false. Any other text falls back to a decimal number, so a choice can also be given
// by its index. Nothing is applied here; the caller decides when.
CheckedSetting checkSetting (RavokDistortionProcessor& processor, const RenderOptions::Setting& setting)
{
    namespace params = nebrisk::params;
    const auto* info = params::find (setting.id);
    auto* param = processor.parameters.getParameter (setting.id);

    if (info == nullptr || param == nullptr)
        throw Failure{exitUsage, "unknown parameter ID '" + setting.id + "'"};

    double value = 0.0;
    bool known = false;

    if (info->kind == params::Kind::choice)
    {
        const auto labels = params::choiceLabels (*info);

        // The loop does not stop at a match, so if two labels match the same text the later index
        // wins.
        for (int i = 0; i < labels.size(); ++i)
        {
            if (labels[i].equalsIgnoreCase (setting.value.replaceCharacter ('_', ' ')))
            {
                value = i;
                known = true;
            }
        }
    }
    else if (info->kind == params::Kind::toggle)
    {
        const auto text = setting.value.toLowerCase();
        known = text == "on" || text == "off" || text == "true" || text == "false";
        // This value is also computed for text that is not known; in that case the parsed number
        // below replaces it, so "1" for a toggle reads as 1.0.
        value = (text == "on" || text == "true") ? 1.0 : 0.0;
    }

    if (!known)
    {
        const auto number = nebrisk::formats::parseDecimal (setting.value);

        if (!number)
            throw Failure{exitUsage, "value '" + setting.value + "' for " + setting.id + " is not a number"};

        value = *number;
    }

    // Held to the range as the parameter holds it, in float: a typed 0.1 is the 0.1f it becomes.
    if ((float) value < info->minimum || (float) value > info->maximum)
        throw Failure{exitUsage, "value " + setting.value + " for " + setting.id + " is out of range (" +
                                     juce::String (info->minimum) + " to " + juce::String (info->maximum) + ")"};

    // The plain value is mapped into the 0 to 1 form that setValueNotifyingHost expects; with a
    // linear range of 0 to 10, a value of 2.5 gives 0.25.
    return {param, param->getNormalisableRange().convertTo0to1 ((float) value)};
}

// Accepts a glitch name (trimmed, case ignored, underscores read as spaces) or the row's number
// written exactly as juce::String(int) writes it, so "1" matches and "01" does not; returns -1 for
// anything else.
int rowIndex (const juce::String& text)
{
    const auto name = text.trim().replaceCharacter ('_', ' ');

    for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
        if (name.equalsIgnoreCase (RavokDistortionProcessor::glitchNames[row]) || name == juce::String (row))
            return row;

    return -1;
}

void applyPatternRow (RavokDistortionProcessor& processor, const RenderOptions::PatternRow& patternRow)
{
    const auto row = rowIndex (patternRow.row);

    if (row < 0)
        throw Failure{exitUsage, "bad pattern: unknown row '" + patternRow.row + "' (0 to 4 or an effect name)"};

    const auto& cells = patternRow.cells;
    const auto digits = cells.getCharPointer();
    // The length is tested first, so text of the wrong length fails without scanning its
    // characters; after that, every character must be one that cellForDigit accepts.
    bool allDigits = cells.length() == RavokDistortionProcessor::numSteps;

    for (auto c = digits; allDigits && !c.isEmpty(); ++c)
        allDigits = nebrisk::glitch::GlitchPattern::cellForDigit (*c) >= 0;

    if (!allDigits)
        throw Failure{exitUsage, "bad pattern: '" + cells + "' must be 16 hex digits (g for a 16-step block)"};

    processor.pattern.setRowText (row, cells);
}

// existsAsFile rejects a folder or a missing path before loading. A file larger than int can count
// is refused because restoreState takes its size as an int.
void applyState (RavokDistortionProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;

    if (!file.existsAsFile() || !file.loadFileAsData (block))
        throw Failure{exitIoError, "cannot read state file '" + file.getFullPathName() + "'"};

    if (block.getSize() > (size_t) std::numeric_limits<int>::max() ||
        !processor.restoreState (block.getData(), (int) block.getSize()))
        throw Failure{exitIoError, "'" + file.getFullPathName() + "' is not a saved state this plug-in can use"};
}

PresetLibrary loadPresets()
{
    PresetLibrary library;

    if (juce::String error; !library.load (error))
        throw Failure{exitIoError, error};

    return library;
}

// Loads the whole library on each call and returns a copy of the entry, because the library is
// local and goes away on return.
PresetLibrary::Entry findPreset (const juce::String& name)
{
    const auto library = loadPresets();

    if (const auto* entry = library.find (name))
        return *entry;

    throw Failure{exitUsage, "no factory preset '" + name + "' (--list-presets shows the " +
                                 juce::String ((int) library.entries().size()) + " in " +
                                 library.folder().getFullPathName() + ")"};
}

int listPresets()
{
    const auto library = loadPresets();
    std::cout << library.entries().size() << " factory presets in " << library.folder().getFullPathName() << "\n";

    for (const auto& entry : library.entries())
        std::cout << entry.slug.paddedRight (' ', 20) << entry.name.paddedRight (' ', 20) << entry.description << "\n";

    return 0;
}

struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits;
};

// The format is chosen from the extension alone: WAV is written at 32 bits and AIFF at 24. render
// calls this first, so a bad output name fails before anything else is done.
OutputFormat outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return {std::make_unique<juce::WavAudioFormat>(), 32};

    if (file.hasFileExtension ("aif;aiff"))
        return {std::make_unique<juce::AiffAudioFormat>(), 24};

    throw Failure{exitUsage, "output '" + file.getFileName() + "' must end in .wav, .aif or .aiff"};
}

/** The stream a writer owns and deletes, over a file that stays ours: every write's result is
    kept, the header the writer writes as it goes included. */
class CheckedStream final : public juce::OutputStream
{
public:
    // Passes each call on to the file stream and records every failure in the flag the caller
    // supplies (OutputFile::failed), including failures of header writes whose results the writer
    // may not return.
    CheckedStream (juce::FileOutputStream& fileToUse, bool& failedFlag)
        : file (fileToUse)
        , failed (failedFlag)
    {
    }

    void flush() override { file.flush(); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool setPosition (juce::int64 position) override { return kept (file.setPosition (position)); }
    bool write (const void* data, size_t numBytes) override { return kept (file.write (data, numBytes)); }

    bool writeRepeatedByte (juce::uint8 byte, size_t numBytes) override
    {
        return kept (file.writeRepeatedByte (byte, numBytes));
    }

private:
    // The flag is sticky: after one failed write it stays true whatever later writes return.
    bool kept (bool ok)
    {
        failed = failed || !ok;
        return ok;
    }

    juce::FileOutputStream& file;
    bool& failed;
};

/** OUTPUT written under a temporary name in its own folder and renamed over it only once every
    byte is written: a render that fails leaves no partial file, and an old OUTPUT as it was.
    The temporary goes with this object unless commit() renamed it. */
class OutputFile
{
public:
    // The temporary file is created beside the target and opened with no buffer. If
    // createWriterFor returns null, the writer has not taken the stream, so the unique_ptr still
    // deletes it. Only after the writer is created is ownership released to it.
    OutputFile (const juce::File& targetFile, OutputFormat outputFormat, double sampleRate, int numChannels)
        : target (targetFile)
        , temporary (targetFile)
        // Unbuffered, so that each write reports its own failure (a full disk, a size limit).
        , file (std::make_unique<juce::FileOutputStream> (temporary.getFile(), 0))
    {
        if (!file->openedOk())
            throw Failure{exitIoError, "cannot write '" + target.getFullPathName() + "'"};

        auto stream = std::make_unique<CheckedStream> (*file, failed);
        writer.reset (outputFormat.format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                            outputFormat.bits, {}, 0));

        if (writer == nullptr)
            throw Failure{exitIoError, "cannot write audio to '" + target.getFullPathName() + "'"};

        stream.release(); // the writer owns it now
    }

    // Checks both the writer's result and the shared flag, so a failure in the file stream below
    // is caught even when the writer reports success.
    void write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) || failed)
            throw Failure{exitIoError, "writing '" + target.getFullPathName() + "' failed"};
    }

    // The steps must run in this order: destroying the writer writes the final header through
    // CheckedStream; the flush and status check catch late failures; and closing the file comes
    // before the rename. After a rename the temporary no longer exists. If this throws first, the
    // temporary is deleted when the object goes.
    void commit()
    {
        writer.reset(); // writes the header
        file->flush();

        if (failed || file->getStatus().failed())
            throw Failure{exitIoError, "writing '" + target.getFullPathName() + "' failed"};

        file.reset();
        std::error_code error;
        std::filesystem::rename (temporary.getFile().getFullPathName().toStdString(),
                                 target.getFullPathName().toStdString(), error);

        if (error)
            throw Failure{exitIoError,
                          "cannot replace '" + target.getFullPathName() + "': " + juce::String (error.message())};
    }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    bool failed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer; // declared last: gone before the file it writes
};

// Redraws one line on stderr using a carriage return, only when the whole percent changes. For a
// fraction of 0.537 it shows 53%, with 53 * 40 / 100 = 21 '#' characters and 19 spaces; the
// destructor ends the line.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled)
        : shown (enabled)
    {
    }

    void update (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);

        if (!shown || percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * width / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
                  << percent << "%" << std::flush;
    }

    ~ProgressBar()
    {
        if (shown)
            std::cerr << "\n";
    }

private:
    static constexpr int width = 40;
    bool shown;
    int lastPercent = -1;
};

// Settings take effect in this order: state file, preset, each --set, then pattern rows; later
// ones overwrite earlier ones, so a --set adjusts a loaded preset. Timed settings are checked here
// but applied only during the loop.
int render (const RenderOptions& options)
{
    // Every argument is checked before any audio is read or written, so that a mistake is told
    // at once and not after minutes of rendering.
    auto outputFormat = outputFormatFor (options.output);
    auto processor = std::make_unique<RavokDistortionProcessor>();

    if (options.stateFile)
        applyState (*processor, *options.stateFile);

    if (options.presetName)
        applyState (*processor, findPreset (*options.presetName).state);

    for (const auto& setting : options.settings)
        checkSetting (*processor, setting).apply();

    for (const auto& row : options.patternRows)
        applyPatternRow (*processor, row);

    // Settings that fall on the same sample are applied in the order given, so the last one wins.
    std::vector<std::pair<juce::int64, CheckedSetting>> timedSettings; // in the order given

    for (const auto& timed : options.timedSettings)
        timedSettings.emplace_back (timed.sample, checkSetting (*processor, timed.setting));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (!options.input.existsAsFile())
        throw Failure{exitIoError, "input file '" + options.input.getFullPathName() + "' not found"};

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
        throw Failure{exitIoError, "cannot read '" + options.input.getFullPathName() + "' as WAV or AIFF audio"};

    const auto numChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;

    if (numChannels < 1 || numChannels > 2)
        throw Failure{exitIoError, "input has " + juce::String (numChannels) + " channels; only mono and stereo"};

    if (sampleRate < 8000.0 || sampleRate > 768000.0)
        throw Failure{exitIoError, "input sample rate " + juce::String (sampleRate) + " Hz is not supported"};

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Input and output buses both take the input file's channel set, so the output file has the
    // same channel count as the input.
    if (!processor->setBusesLayout (layout))
        throw Failure{exitIoError, "the processor refused the input's channel layout"};

    // Opened only after the input has passed its checks, so a bad input never creates a temporary
    // file.
    OutputFile output (options.output, std::move (outputFormat), sampleRate, numChannels);

    // The play head is attached only when a BPM is given; its sample position is still updated on
    // every piece.
    nebrisk::FixedTempoPlayHead playHead;
    playHead.sampleRate = sampleRate;

    if (options.bpm)
    {
        playHead.bpm = *options.bpm;
        processor->setPlayHead (&playHead);
    }

    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);

    if (options.seed)
        processor->setRandomSeed (*options.seed);

    const auto inputLength = reader->lengthInSamples;
    // The tail adds silence past the input, for example 1.5 s at 48000 Hz adds 72000 samples.
    const auto totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    // Shown only when stderr is a terminal and the render is longer than five seconds of audio.
    ProgressBar progress (isatty (STDERR_FILENO) != 0 && totalLength > (juce::int64) (5.0 * sampleRate));

    for (juce::int64 position = 0; position < totalLength; position += options.blockSize)
    {
        // The last block can be shorter: with 1000 samples in total and blocks of 512, the blocks
        // are 512 and 488.
        const auto numSamples = (int) std::min ((juce::int64) options.blockSize, totalLength - position);
        // Keeps the allocation and clears the block, so the tail, and any part of a block past the
        // input's end, is silence; the reader fills the right channel only when there are two
        // channels.
        buffer.setSize (numChannels, numSamples, false, false, true);
        buffer.clear();

        if (position < inputLength)
            reader->read (&buffer, 0, (int) std::min ((juce::int64) numSamples, inputLength - position), position, true,
                          numChannels > 1);

        // Split where a timed setting falls, each piece with its own position.
        for (int start = 0; start < numSamples;)
        {
            auto end = numSamples;

            for (const auto& [sample, setting] : timedSettings)
            {
                const auto at = sample - position;

                if (at == start)
                    setting.apply();
                else if (at > start && at < end)
                    end = (int) at;
            }

            // A view onto the block's own channel data starting at start, so the processor works
            // on the block in place and nothing is copied back.
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, end - start);
            playHead.samplePosition = position + start;
            processor->processBlock (piece, midi);
            start = end;
        }

        // The whole block is written only after every piece of it has been processed.
        output.write (buffer, numSamples);
        progress.update ((double) (position + numSamples) / (double) totalLength);
    }

    processor->releaseResources();
    output.commit();
    return 0;
}
} // namespace

// Arguments from argv[1] on are read as UTF-8. A parse error returns 2 before JUCE is initialised.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;

    if (const auto error = options.parse (args); error.isNotEmpty())
    {
        std::cerr << "nebrisk-render: " << error << std::endl;
        return exitUsage;
    }

    // Answered before JUCE starts, so that they work without a display (help2man runs them).
    if (options.showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "nebrisk-render " << NEBRISK_VERSION << "\n";
        return 0;
    }

    // Lives until main returns, so it outlasts every object that listPresets or render creates.
    juce::ScopedJuceInitialiser_GUI juceInit;

    try
    {
        // Only Failure is caught and turned into a message and exit status; any other exception
        // leaves main uncaught.
        return options.listPresets ? listPresets() : render (options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "nebrisk-render: " << failure.message << std::endl;
        return failure.status;
    }
}
