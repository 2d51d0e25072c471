#include "helpers/AudioHelpers.h"
#include "helpers/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

// Runs the built nebrisk-render as a user would.
namespace
{
struct RenderToolFixture : ::testing::Test
{
    juce::TemporaryFile inputFile{".wav"};
    juce::TemporaryFile outputFile{".wav"};

    void writeInput (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (inputFile.getFile()), sampleRate,
                                 (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    juce::AudioBuffer<float> readOutput()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outputFile.getFile()));
        EXPECT_NE (reader, nullptr);

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }
};
} // namespace

// At 120 BPM and 48 kHz a step is 6000 samples. With mix 0 everything outside the glitch
// blocks is the input unchanged; GATE on step 2 silences parts of 12000..18000 and CRUSH on
// steps 5 and 6 quantises 30000..42000.
TEST_F (RenderToolFixture, PatternShapesTheExpectedRegions)
{
    constexpr float level = 0.3f;
    juce::AudioBuffer<float> input (2, 96000);
    fillWith (input, [] (int, int) { return level; });
    writeInput (input, 48000.0);

    const auto run =
        runRender ({inputFile.getFile().getFullPathName(), outputFile.getFile().getFullPathName(), "--set", "mix=0",
                    "--set", "glitchOn=1", "--bpm", "120", "--block", "500", "--seed", "1", "--pattern",
                    "GATE=0010000000000000", "--pattern", "2=0000020000000000", "--tail", "0.5"});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readOutput();
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 96000 + 24000) << "the tail adds half a second";

    int silentInGate = 0;
    const auto crushed = output.getSample (0, 30000);
    EXPECT_NE (crushed, level) << "CRUSH must quantise the level";

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 96000; ++i)
        {
            const auto v = output.getSample (ch, i);

            if (i >= 12000 && i < 18000)
            {
                ASSERT_TRUE (v == 0.0f || v == level) << "gate region, sample " << i;
                silentInGate += v == 0.0f ? 1 : 0;
            }
            else if (i >= 30000 && i < 42000)
            {
                ASSERT_EQ (v, crushed) << "crush region, sample " << i;
            }
            else
            {
                ASSERT_EQ (v, level) << "untouched region, sample " << i;
            }
        }
    }

    EXPECT_GT (silentInGate, 1000);
    EXPECT_EQ (output.getMagnitude (96000, 24000), 0.0f) << "the tail is silence through mix 0";
}

TEST_F (RenderToolFixture, MonoFilesStayMono)
{
    juce::AudioBuffer<float> input (1, 4800);
    fillSine (input, 440.0, 44100.0, 0.5f);
    writeInput (input, 44100.0);

    const auto run = runRender ({inputFile.getFile().getFullPathName(), outputFile.getFile().getFullPathName(), "--set",
                                 "mode=SOFT CLIP", "--set", "drive=70"});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readOutput();
    EXPECT_EQ (output.getNumChannels(), 1);
    EXPECT_EQ (output.getNumSamples(), 4800);
    EXPECT_GT (output.getRMSLevel (0, 0, 4800), 0.5f) << "70 % soft clip drives a 0.5 sine towards full scale";
}

struct ErrorCase
{
    const char* name;
    // "IN" stands for the input, "OUT" for the output in a folder of its own, "FOLDER/x" for x there
    std::vector<std::string> args;
    int exitCode;
    const char* message;
    int fileSizeLimit = 0; // bytes a process may write to one file; 0: no limit
};

void PrintTo (const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderToolErrors : public RenderToolFixture, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    juce::TemporaryFile stateFile{".state"};
    juce::TemporaryFile folder; // OUTPUT's folder, holding nothing but what the test puts there

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        // A folder where an output is asked for.
        ASSERT_TRUE (folder.getFile().getChildFile ("taken.wav/earlier.txt").create());
    }

    juce::File output() const { return folder.getFile().getChildFile ("out.wav"); }

    /** Every file under OUTPUT's folder with its bytes, and every folder (named with a '/'). */
    std::map<std::string, std::string> folderContents() const
    {
        std::map<std::string, std::string> contents;

        for (const auto& f : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, true))
        {
            const auto name = f.getRelativePathFrom (folder.getFile()).toStdString();
            juce::MemoryBlock bytes;

            if (f.isDirectory())
                contents[name + "/"] = {};
            else if (f.loadFileAsData (bytes))
                contents[name] = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }

        return contents;
    }

    static std::string namesOf (const std::map<std::string, std::string>& contents)
    {
        std::string names;

        for (const auto& [name, bytes] : contents)
            names += " " + name + (name.back() == '/' ? "" : " (" + std::to_string (bytes.size()) + " bytes)");

        return names;
    }

    /** A block in JUCE's binary-XML envelope holding the given text. */
    juce::String writeStateFile (const juce::String& xmlText)
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
        block << xmlText;
        block.writeByte (0);
        stateFile.getFile().replaceWithData (block.getData(), block.getDataSize());
        return stateFile.getFile().getFullPathName();
    }

    /** Files the processor refuses although JUCE's reader would take (or choke on) them. */
    juce::String hostileState (const juce::String& kind)
    {
        if (kind == "NESTED") // a few hundred thousand levels: JUCE's parser recurses once per level
            return writeStateFile ("<Parameters>" + juce::String::repeatedString ("<a>", 300000) + "</Parameters>");

        return writeStateFile ("<Preferences><PARAM id=\"drive\" value=\"90\"/></Preferences>"); // "FOREIGN"
    }
};

// A failed render says why in one line and leaves OUTPUT's folder as it found it: no output
// where there was none, an earlier output unchanged, no temporary file. The input is long enough
// for a late --set-at to fall inside it.
TEST_P (RenderToolErrors, FailWithOneClearLineAndLeaveTheOutputAlone)
{
    const auto& c = GetParam();
    juce::AudioBuffer<float> input (2, 60000);
    input.clear();
    writeInput (input, 48000.0);

    juce::StringArray args;
    for (const auto& a : c.args)
        args.add (a == "IN"                         ? inputFile.getFile().getFullPathName()
                  : a == "OUT"                      ? output().getFullPathName()
                  : a.rfind ("FOLDER/", 0) == 0     ? folder.getFile().getChildFile (a.substr (7)).getFullPathName()
                  : a == "NESTED" || a == "FOREIGN" ? hostileState (a)
                                                    : juce::String (a));

    // Presets from the build; a size limit makes writes fail (EFBIG) rather than end the tool.
    juce::StringArray prefix{"env", "--ignore-signal=XFSZ", "NEBRISK_PRESET_PATH=" NEBRISK_PRESETS_STATE_DIR};
    if (c.fileSizeLimit > 0)
        prefix.addArray ({"prlimit", "--fsize=" + juce::String (c.fileSizeLimit), "--"});

    for (const bool earlierOutput : {false, true})
    {
        SCOPED_TRACE (earlierOutput ? "over an earlier output" : "no output before");

        if (earlierOutput)
        {
            ASSERT_TRUE (output().replaceWithText ("an earlier render"));
        }

        const auto before = folderContents();
        const auto run = runRender (args, prefix);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << c.name << ": one line, not " << run.output;
        EXPECT_TRUE (run.output.startsWith ("nebrisk-render: ")) << run.output;

        const auto after = folderContents();
        EXPECT_TRUE (after == before) << c.name << ": the folder held" << namesOf (before) << ", now"
                                      << namesOf (after);
        output().deleteFile();
    }
}

INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolErrors,
    ::testing::Values (
        ErrorCase{"missing_file", {"/nonexistent/in.wav", "OUT"}, 1, "not found"},
        ErrorCase{"unknown_id", {"IN", "OUT", "--set", "fuzz=1"}, 2, "unknown parameter ID 'fuzz'"},
        ErrorCase{"out_of_range", {"IN", "OUT", "--set", "output=9"}, 2, "out of range"},
        ErrorCase{"not_a_number", {"IN", "OUT", "--set", "drive=loud"}, 2, "not a number"},
        ErrorCase{"late_unknown_id", {"IN", "OUT", "--set-at", "57000:bogus=1"}, 2, "unknown parameter ID 'bogus'"},
        ErrorCase{"late_out_of_range",
                  {"IN", "OUT", "--set-at", "100:drive=50", "--set-at", "59999:mix=101"},
                  2,
                  "out of range"},
        ErrorCase{"late_not_a_number", {"IN", "OUT", "--set-at", "30000:mode=LOUDER"}, 2, "not a number"},
        ErrorCase{"short_pattern", {"IN", "OUT", "--pattern", "0=1234"}, 2, "bad pattern"},
        ErrorCase{"bad_digit", {"IN", "OUT", "--pattern", "GATE=000000000000000z"}, 2, "bad pattern"},
        ErrorCase{"bad_row", {"IN", "OUT", "--pattern", "5=0000000000000000"}, 2, "bad pattern"},
        ErrorCase{"unknown_preset", {"IN", "OUT", "--preset", "no-such-preset"}, 2, "no factory preset"},
        ErrorCase{"missing_state", {"IN", "OUT", "--state", "/nonexistent/state"}, 1, "state"},
        ErrorCase{"not_a_state", {"IN", "OUT", "--state", "IN"}, 1, "is not a saved state"},
        ErrorCase{"deeply_nested_state", {"IN", "OUT", "--state", "NESTED"}, 1, "is not a saved state"},
        ErrorCase{"foreign_state", {"IN", "OUT", "--state", "FOREIGN"}, 1, "is not a saved state"},
        ErrorCase{"bad_block", {"IN", "OUT", "--block", "0"}, 2, "--block"},
        ErrorCase{"no_output", {"IN"}, 2, "expected an input file and an output file"},
        ErrorCase{"bad_output_type", {"IN", "FOLDER/out.mp3"}, 2, "must end in .wav"},
        ErrorCase{"missing_output_folder", {"IN", "FOLDER/missing/out.wav"}, 1, "cannot write"},
        // Failures once the render has begun: the disk fills (early, or at the last bytes and
        // the header the writer writes as it closes), the output's name is taken by a folder.
        ErrorCase{"disk_full", {"IN", "OUT"}, 1, "writing", 100000},
        ErrorCase{"disk_full_at_the_end", {"IN", "OUT"}, 1, "writing", 480000},
        ErrorCase{"output_is_a_folder", {"IN", "FOLDER/taken.wav"}, 1, "cannot replace"}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
