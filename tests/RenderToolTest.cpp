#include "helpers/AudioHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

// Runs the built nebrisk-render as a user would.
namespace
{
struct ToolRun
{
    int exitCode;
    juce::String output;
};

ToolRun runRender (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command{NEBRISK_RENDER_PATH};
    command.addArray (args);

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start " NEBRISK_RENDER_PATH};

    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return {(int) process.getExitCode(), text};
}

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
    std::vector<std::string> args; // "IN" and "OUT" stand for the fixture's files
    int exitCode;
    const char* message;
};

class RenderToolErrors : public RenderToolFixture, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    juce::TemporaryFile stateFile{".state"};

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

TEST_P (RenderToolErrors, FailWithOneClearLine)
{
    const auto& c = GetParam();
    juce::AudioBuffer<float> input (2, 100);
    input.clear();
    writeInput (input, 48000.0);

    juce::StringArray args;
    for (const auto& a : c.args)
        args.add (a == "IN"                         ? inputFile.getFile().getFullPathName()
                  : a == "OUT"                      ? outputFile.getFile().getFullPathName()
                  : a == "NESTED" || a == "FOREIGN" ? hostileState (a)
                                                    : juce::String (a));

    const auto run = runRender (args);
    EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
    EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << c.name << ": one line, not " << run.output;
    EXPECT_TRUE (run.output.startsWith ("nebrisk-render: ")) << run.output;
}

INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolErrors,
    ::testing::Values (ErrorCase{"missing_file", {"/nonexistent/in.wav", "OUT"}, 1, "not found"},
                       ErrorCase{"unknown_id", {"IN", "OUT", "--set", "fuzz=1"}, 2, "unknown parameter ID 'fuzz'"},
                       ErrorCase{"out_of_range", {"IN", "OUT", "--set", "output=9"}, 2, "out of range"},
                       ErrorCase{"not_a_number", {"IN", "OUT", "--set", "drive=loud"}, 2, "not a number"},
                       ErrorCase{"short_pattern", {"IN", "OUT", "--pattern", "0=1234"}, 2, "bad pattern"},
                       ErrorCase{"bad_digit", {"IN", "OUT", "--pattern", "GATE=000000000000000z"}, 2, "bad pattern"},
                       ErrorCase{"bad_row", {"IN", "OUT", "--pattern", "5=0000000000000000"}, 2, "bad pattern"},
                       ErrorCase{"missing_state", {"IN", "OUT", "--state", "/nonexistent/state"}, 1, "state"},
                       ErrorCase{"not_a_state", {"IN", "OUT", "--state", "IN"}, 1, "is not a saved state"},
                       ErrorCase{"deeply_nested_state", {"IN", "OUT", "--state", "NESTED"}, 1, "is not a saved state"},
                       ErrorCase{"foreign_state", {"IN", "OUT", "--state", "FOREIGN"}, 1, "is not a saved state"},
                       ErrorCase{"bad_block", {"IN", "OUT", "--block", "0"}, 2, "--block"},
                       ErrorCase{"no_output", {"IN"}, 2, "expected an input file and an output file"}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
