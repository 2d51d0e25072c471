/*
 * Checks each factory .vstpreset against the plug-in hosted as VST3. index.tsv in the state folder
 * gives a slug and a name per line. For each, checkOne loads NAME.vstpreset into a fresh instance
 * through the VST3 extension and compares the state it then saves with SLUG.state as XML. When
 * --render and --input are given and the state draws no random numbers, it also compares the
 * hosted audio, sample for sample, with nebrisk-render's output for that preset. checkVst3Presets
 * parses the arguments, opens the bundle once, points nebrisk-render at the state folder and
 * prints a PASS or FAIL line per preset, then the totals.
 */
#include "PresetCheck.h"
#include "HostedAccess.h"
#include "params/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <iostream>

namespace nebrisk::host
{
namespace
{
const char* const usage =
    "usage: nebrisk-host presets VST3_BUNDLE VSTPRESET_FOLDER STATE_FOLDER [--render PATH --input WAV]\n";

/** Plays from quarter note 0 at 120 bpm, placed as nebrisk-render --bpm 120 places it. */
struct RenderPlayHead final : juce::AudioPlayHead
{
    // Set to the input file's rate before rendering, so the beat position below matches the
    // renderer's.
    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        // At 120 bpm two quarter notes pass each second: 96000 samples at 48000 Hz is 2 s, so
        // quarter note 4.
        info.setPpqPosition ((double) samplePosition / sampleRate * 120.0 / 60.0);
        return info;
    }
};

/** Loads a .vstpreset the way JUCE-based hosts do: through the VST3 extension of the instance,
    which hands the file to the VST3 SDK's preset reader (what the deprecated
    VST3PluginFormat::setStateFromVSTPresetFile does too). */
bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& data)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        const juce::MemoryBlock& data;
        bool loaded = false;

        explicit Visitor (const juce::MemoryBlock& d)
            : data (d)
        {
        }

        // Called only for a VST3 instance; any other format leaves loaded false, so loading fails.
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
    };

    Visitor visitor (data);
    plugin.getExtensions (visitor);
    return visitor.loaded;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    // Null when the block is not JUCE's binary XML, which checkOne reports as no state to compare.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** Whether the state's audio is fixed by its settings alone: glitches off, or only TAPE STOP
    and REVERSE (rows 1 and 3), which draw no random numbers. */
bool drawsNoRandomNumbers (const juce::XmlElement& state)
{
    // A glitchOn value below 0.5 counts as off, and then nothing random can run.
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == params::glitchOn && param->getDoubleAttribute ("value") < 0.5)
            return true;

    if (auto* grid = state.getChildByName ("GlitchGrid"))
        for (auto row : {0, 2, 4})
            if (grid->getStringAttribute ("row" + juce::String (row)).containsAnyOf ("123456789abcdefg"))
                return false;

    return true;
}

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

bool readWav (const juce::File& file, Audio& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    // Only two-channel files are read; the audio comparison assumes stereo on both sides.
    if (reader == nullptr || reader->numChannels != 2)
        return false;

    audio.sampleRate = reader->sampleRate;
    audio.buffer.setSize (2, (int) reader->lengthInSamples);
    return reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}

/** The input through the hosted instance in blocks of 512, as nebrisk-render runs it. */
juce::AudioBuffer<float> renderHosted (juce::AudioProcessor& processor, const Audio& input)
{
    // Fed in 512-sample blocks with a play head moved to each block's start. The last block is
    // shorter: 1000 samples run as 512 then 488. The play head is a local, so it is detached
    // before returning.
    constexpr int blockSize = 512;
    RenderPlayHead playHead;
    playHead.sampleRate = input.sampleRate;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (input.sampleRate, blockSize);
    processor.setRateAndBufferSizeDetails (input.sampleRate, blockSize);

    const auto length = input.buffer.getNumSamples();
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int position = 0; position < length; position += blockSize)
    {
        const auto n = std::min (blockSize, length - position);
        // Keeps the allocated memory, so shrinking for the last block does not reallocate.
        block.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input.buffer, ch, position, n);

        playHead.samplePosition = position;
        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, position, block, ch, 0, n);
    }

    // Releasing resources is the last thing done with the instance for this preset.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return output;
}

/** The largest difference between two renders, or -1 when their shapes differ. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // -1 is not 0, so a mismatch in length or channels fails the exact comparison in checkOne.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return -1.0f;

    float worst = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return worst;
}

struct Check
{
    // render and input stay default Files when not given, which turns the audio comparison off.
    juce::File bundle, vst3Folder, stateFolder, render, input;
};

/** One preset: returns an empty string when it passes, else what went wrong. */
juce::String checkOne (HostedAccess& access, const Check& check, const juce::String& slug, const juce::String& name,
                       const Audio& input, bool& audioCompared)
{
    const auto presetFile = check.vst3Folder.getChildFile (name + ".vstpreset");
    juce::MemoryBlock presetData, expectedBlock;

    if (!presetFile.loadFileAsData (presetData))
        return "cannot read " + presetFile.getFullPathName();

    if (!check.stateFolder.getChildFile (slug + ".state").loadFileAsData (expectedBlock))
        return "cannot read " + slug + ".state";

    // A fresh instance per preset, so nothing from an earlier preset can carry into this one.
    auto instance = access.create();
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (instance.get());

    if (plugin == nullptr)
        return "the VST3 did not load";

    if (!loadVstPreset (*plugin, presetData))
        return "JUCE's VST3 hosting refused the .vstpreset (wrong class ID or a broken file)";

    const auto expected = stateXml (expectedBlock);
    const auto loaded = stateXml (access.getPluginState (*instance));

    if (expected == nullptr || loaded == nullptr)
        return "no state to compare";

    // Attribute order is not ignored here: a reordered state counts as different.
    if (!loaded->isEquivalentTo (expected.get(), false))
        return "the VST3 saves a different state after loading it: " +
               loaded->toString (juce::XmlElement::TextFormat().singleLine());

    // audioCompared tells the caller which PASS text to print.
    audioCompared = check.render != juce::File() && drawsNoRandomNumbers (*expected);

    if (!audioCompared)
        return {};

    const auto rendered = juce::File::createTempFile (".wav");
    juce::ChildProcess child;

    // Fails if the renderer does not start, is still running after 120000 ms, or exits with a code
    // other than 0.
    if (!child.start (juce::StringArray{check.render.getFullPathName(), check.input.getFullPathName(),
                                        rendered.getFullPathName(), "--preset", slug, "--bpm", "120"}) ||
        !child.waitForProcessToFinish (120000) || child.getExitCode() != 0)
        return "nebrisk-render --preset " + slug + " failed: " + child.readAllProcessOutput().trim();

    Audio reference;
    const auto readOk = readWav (rendered, reference);
    rendered.deleteFile();

    if (!readOk)
        return "cannot read nebrisk-render's output";

    // Runs on the same instance the preset was loaded into, after its state was compared.
    const auto hosted = renderHosted (*instance, input);
    const auto worst = largestDifference (hosted, reference.buffer);

    // Exact equality: any nonzero difference, or -1 for a shape mismatch, fails.
    if (worst != 0.0f)
        return "the VST3's audio differs from nebrisk-render --preset " + slug + " (largest difference " +
               juce::String (worst) + ")";

    return {};
}
} // namespace

int checkVst3Presets (const juce::StringArray& args)
{
    Check check;
    juce::StringArray positional;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--render" && i + 1 < args.size())
            check.render = cwd.getChildFile (args[++i]);
        else if (args[i] == "--input" && i + 1 < args.size())
            check.input = cwd.getChildFile (args[++i]);
        else if (!args[i].startsWith ("--"))
            positional.add (args[i]);
        else
        {
            std::cerr << "nebrisk-host: unexpected argument " << args[i] << "\n" << usage;
            return 2;
        }
    }

    // Exactly three positional paths, and --render and --input either both given or both left out.
    if (positional.size() != 3 || (check.render == juce::File()) != (check.input == juce::File()))
    {
        std::cerr << usage;
        return 2;
    }

    check.bundle = cwd.getChildFile (positional[0]);
    check.vst3Folder = cwd.getChildFile (positional[1]);
    check.stateFolder = cwd.getChildFile (positional[2]);

    juce::String error;
    auto access = HostedAccess::open (check.bundle.getFullPathName(), error);

    if (access == nullptr)
    {
        std::cerr << "nebrisk-host: " << error << "\n";
        return 2;
    }

    Audio input;

    // The input is read once and shared by every preset's render.
    if (check.input != juce::File() && !readWav (check.input, input))
    {
        std::cerr << "nebrisk-host: " << check.input.getFullPathName() << " is not a stereo WAV file\n";
        return 2;
    }

    // nebrisk-render finds the presets by name in this folder.
#if JUCE_WINDOWS
    _putenv_s ("NEBRISK_PRESET_PATH", check.stateFolder.getFullPathName().toRawUTF8());
#else
    ::setenv ("NEBRISK_PRESET_PATH", check.stateFolder.getFullPathName().toRawUTF8(), 1);
#endif

    juce::StringArray lines;
    // A missing or empty index gives no lines, which counts as a single failure below.
    check.stateFolder.getChildFile ("index.tsv").readLines (lines);
    lines.removeEmptyStrings();
    int passed = 0, failed = 0;

    for (const auto& line : lines)
    {
        // A line with no tab yields an empty name, since an index past the end of a StringArray
        // returns an empty string.
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        bool audioCompared = false;
        const auto problem = checkOne (*access, check, fields[0], fields[1], input, audioCompared);
        (problem.isEmpty() ? passed : failed)++;
        std::cout << (problem.isEmpty() ? "PASS  " : "FAIL  ") << fields[1] << ": "
                  << (problem.isNotEmpty()
                          ? problem
                          : (audioCompared ? "same state, same audio" : "same state (its effects draw random numbers)"))
                  << std::endl;
    }

    if (lines.isEmpty())
    {
        std::cout << "FAIL  no presets listed in " << check.stateFolder.getChildFile ("index.tsv").getFullPathName()
                  << std::endl;
        ++failed;
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
} // namespace nebrisk::host
