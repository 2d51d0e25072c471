// Factory presets: every file round-trips through the processor, the build wrote exactly the
// block the processor saves, the library covers what it promises, and the generator refuses a
// broken file with one line naming it.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace
{
// Both folders come from build-time macros: the source folder holds the hand-written XML presets,
// and the state folder holds the .state blocks the build wrote from them, with one .state file per
// XML file.
const juce::File sourceFolder (NEBRISK_PRESETS_SOURCE_DIR);
const juce::File stateFolder (NEBRISK_PRESETS_STATE_DIR);
// These sizes are taken from the processor so that the cell arrays below line up exactly with
// glitchPattern.
constexpr int numRows = RavokDistortionProcessor::numGlitchRows;
constexpr int numSteps = RavokDistortionProcessor::numSteps;

// Only the top level of the source folder is searched, and only .xml files count. Sorting keeps
// the order of files, and so of failures, the same from run to run.
juce::Array<juce::File> presetFiles()
{
    auto files = sourceFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
    files.sort();
    return files;
}

/** What a preset file says, read straight from its XML. */
struct Written
{
    juce::String name, description;
    std::map<juce::String, double> params;
    int cells[numRows][numSteps]{};
    std::unique_ptr<juce::XmlElement> state;
};

// A file that does not parse gives back a Written that is entirely default, not an error, so the
// callers' checks report the problem.
Written readWritten (const juce::File& file)
{
    Written written;
    auto root = juce::parseXML (file);

    if (root == nullptr)
        return written;

    written.name = root->getStringAttribute ("name");
    written.description = root->getStringAttribute ("description");

    if (auto* state = root->getChildByName ("Parameters"))
    {
        // Params are keyed by id, so a repeated id keeps its last value and counts once. The
        // round-trip test's size check of 9 therefore counts distinct ids.
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            written.params[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

        // Each cell is the position of its character in the digit string, so '4' becomes 4, 'a'
        // becomes 10 and 'g' becomes 16. A character that is not in the string becomes -1 and
        // fails the comparison with the processor.
        if (auto* grid = state->getChildByName ("GlitchGrid"))
            for (int row = 0; row < numRows; ++row)
                for (int step = 0; step < numSteps; ++step)
                    written.cells[row][step] =
                        juce::String ("0123456789abcdefg")
                            .indexOfChar (grid->getStringAttribute ("row" + juce::String (row))[step]);

        // The element is copied because root, and every child pointer into it, is destroyed when
        // this function returns.
        written.state = std::make_unique<juce::XmlElement> (*state);
    }

    return written;
}

/** Every parameter and cell of the processor equal to the file's; the first difference otherwise. */
juce::String differences (RavokDistortionProcessor& processor, const Written& written)
{
    for (const auto& [id, value] : written.params)
    {
        const auto* raw = processor.parameters.getRawParameterValue (id);

        if (raw == nullptr)
            return "no parameter " + id;

        // The tolerance is relative and at least 1e-5. A file value of 15 allows a difference of
        // 1.5e-4, while 0.5 allows 1e-5. Exact equality would fail because the processor stores
        // float values.
        if (std::abs (raw->load() - value) > 1.0e-5 * std::max (1.0, std::abs (value)))
            return id + " is " + juce::String (raw->load()) + ", the file says " + juce::String (value);
    }

    // Every cell is compared, zeros included, so a cell the processor holds that the file left
    // empty is caught too.
    for (int row = 0; row < numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
            if (processor.glitchPattern[row][step].load() != written.cells[row][step])
                return "row" + juce::String (row) + " step " + juce::String (step) + " is " +
                       juce::String (processor.glitchPattern[row][step].load());

    return {};
}

juce::MemoryBlock saved (RavokDistortionProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The test chains four checks per file: the file's state loads as written, the processor's save
// reloads into a fresh processor unchanged, saving twice gives identical bytes, and the build's
// .state file matches that save byte for byte.
TEST (FactoryPresets, EveryPresetRoundTripsAndTheBuildWroteWhatTheProcessorSaves)
{
    const auto files = presetFiles();
    ASSERT_GE (files.size(), 16) << "the library holds at least 16 presets";

    for (const auto& file : files)
    {
        // Every failure inside the loop carries the file name.
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto written = readWritten (file);
        ASSERT_NE (written.state, nullptr) << "no <Parameters> in the file";
        ASSERT_EQ (written.params.size(), 9u) << "the file holds every parameter";

        juce::MemoryBlock input;
        // copyXmlToBinary wraps the XML in JUCE's binary state format, the form that
        // setStateInformation receives from a host.
        juce::AudioProcessor::copyXmlToBinary (*written.state, input);
        RavokDistortionProcessor loaded;
        loaded.setStateInformation (input.getData(), (int) input.getSize());
        EXPECT_EQ (differences (loaded, written), "") << "loading the preset";

        const auto block = saved (loaded);
        RavokDistortionProcessor reloaded;
        reloaded.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (differences (reloaded, written), "") << "loading what the processor saved";
        // If saving is not deterministic, a preset would not match its built .state file even when
        // the values agree.
        EXPECT_TRUE (saved (reloaded) == block) << "saving again gives the same block";

        juce::MemoryBlock built;
        // This is an ASSERT, so a missing .state file stops the test instead of comparing against
        // an empty block.
        ASSERT_TRUE (stateFolder.getChildFile (file.getFileNameWithoutExtension() + ".state").loadFileAsData (built));
        EXPECT_TRUE (built == block) << "the built .state file is the block the processor saves";
    }
}

TEST (FactoryPresets, LibraryShowsEveryModeAndEffectAloneAndTheChaosRange)
{
    std::set<int> modes, effectsAlone;
    bool combined = false, glitchOff = false, chaosLow = false, chaosHigh = false, wholeRowBlock = false;
    juce::StringArray names;

    for (const auto& file : presetFiles())
    {
        const auto written = readWritten (file);
        EXPECT_FALSE (names.contains (written.name, true)) << "two presets are named " << written.name;
        names.add (written.name);
        EXPECT_TRUE (written.description.isNotEmpty()) << written.name << " has no description";

        // at() throws if a file lacks the id, and gtest reports that as a failure. The mode value
        // is truncated to an int.
        modes.insert ((int) written.params.at ("mode"));
        const auto on = written.params.at ("glitchOn") > 0.5;
        glitchOff = glitchOff || !on;
        std::vector<int> rowsUsed;

        // The break leaves the step loop at a row's first non-zero cell, so each used row is
        // listed once. Only that first block is checked for a length of numSteps, as in a row
        // "g000000000000000".
        for (int row = 0; row < numRows; ++row)
            for (int step = 0; step < numSteps; ++step)
                if (written.cells[row][step] > 0)
                {
                    rowsUsed.push_back (row);
                    wholeRowBlock = wholeRowBlock || written.cells[row][step] == numSteps;
                    break;
                }

        // A preset counts as showing an effect alone only with the glitches on and exactly one row
        // in use.
        if (on && rowsUsed.size() == 1)
            effectsAlone.insert (rowsUsed.front());

        // Chaos coverage is judged only on presets that combine three or more rows. A single-row
        // preset with chaos at 0 does not satisfy chaosLow.
        if (on && rowsUsed.size() >= 3)
        {
            combined = true;
            chaosLow = chaosLow || written.params.at ("glitchChaos") <= 10.0;
            chaosHigh = chaosHigh || written.params.at ("glitchChaos") >= 90.0;
        }
    }

    EXPECT_EQ (modes.size(), 4u) << "every distortion mode has a preset";
    EXPECT_EQ (effectsAlone.size(), (size_t) numRows) << "every effect has a preset of its own";
    EXPECT_TRUE (combined && chaosLow && chaosHigh) << "effects combined at low and at high chaos";
    EXPECT_TRUE (glitchOff) << "a preset with the glitches off";
    EXPECT_TRUE (wholeRowBlock) << "a preset with a 16-step block";
}

struct GeneratorRun
{
    // An exit code of -1 remains when the tool fails to start, and that fails both the exit-code-0
    // check and the exit-code-1 checks.
    int exitCode = -1;
    juce::String output;
};

GeneratorRun runGenerator (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command{NEBRISK_PRESETS_TOOL};
    command.addArray (args);
    GeneratorRun run;

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // All output is read before waiting. With both streams requested, stderr and stdout arrive
    // together in run.output.
    run.output = process.readAllProcessOutput();
    // The wait is capped at 30 seconds, so a hung tool cannot block the test run forever.
    process.waitForProcessToFinish (30000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

struct BrokenCase
{
    // what labels the trace, breakIt turns the good file into the broken one, and message is text
    // that the single error line must contain.
    const char* what;
    std::function<juce::String (const juce::String&)> breakIt;
    const char* message;
};

// Only the first match is replaced. When from is absent the result is empty, and the isNotEmpty
// check in the loop then flags that case.
juce::String replaceOnce (const juce::String& text, const juce::String& from, const juce::String& to)
{
    const auto at = text.indexOf (from);
    return at < 0 ? juce::String() : text.replaceSection (at, from.length(), to);
}

TEST (FactoryPresets, GeneratorRefusesABrokenFileWithOneLineNamingIt)
{
    // Every case edits this one preset. The assert confirms that the anchor texts the swaps rely
    // on are still in it, so a changed preset fails here and not in each case separately.
    const auto good = sourceFolder.getChildFile ("rewind-and-brake.xml").loadFileAsString();
    ASSERT_TRUE (good.contains ("row3=\"0000000040000000\"") && good.contains ("id=\"drive\" value=\"15\""));

    // The captured pointers are string literals, so the lambdas they build stay valid for the
    // whole test.
    const auto swap = [] (const char* from, const char* to)
    { return [from, to] (const juce::String& text) { return replaceOnce (text, from, to); }; };

    const BrokenCase cases[] = {
        {"closing tag of another name", swap ("</TessitPreset>", "</TessitPres>"),
         "not well-formed XML: </TessitPres> closes <TessitPreset>"},
        {"attribute value without its closing quote", swap ("value=\"15\"/>", "value=\"15/>"), "not well-formed XML"},
        {"row of the wrong length", swap ("0000000040000000", "000000004000000"),
         "row3 (REVERSE) has 15 cells, not 16"},
        {"value out of range", swap ("id=\"drive\" value=\"15\"", "id=\"drive\" value=\"150\""),
         "value 150 for drive is out of range (0 to 100)"},
        {"value off its step", swap ("id=\"drive\" value=\"15\"", "id=\"drive\" value=\"15.05\""),
         "value 15.05 for drive is not on its step"},
        {"value not a number", swap ("id=\"drive\" value=\"15\"", "id=\"drive\" value=\"loud\""),
         "value 'loud' for drive is not a number"},
        {"unknown parameter", swap ("id=\"drive\"", "id=\"dirve\""), "unknown parameter id 'dirve'"},
        {"missing parameter", swap ("<PARAM id=\"drive\" value=\"15\"/>", ""), "parameter drive is missing"},
        {"cell that is no digit", swap ("0000000040000000", "00000000x0000000"), "step 8: 'x' is not a cell"},
        {"block past the last step", swap ("0000000040000000", "0000000000000400"),
         "step 13: a block of 4 steps runs past step 15"},
        {"blocks overlapping", swap ("0000000040000000", "0000000042000000"),
         "step 9: a block starts inside the block before it"},
        {"empty name", swap ("name=\"Rewind and Brake\"", "name=\"\""), "needs a name and a description"},
        {"unknown attribute", swap ("description=\"", "summary=\""), "unexpected attribute summary"},
        {"no grid", swap ("<GlitchGrid", "<GlitchGird"), "unexpected element <GlitchGird>"},
        {"state root attribute", swap ("<Parameters>", "<Parameters version=\"2\">"), "<Parameters> carries attribute"},
    };

    // createTempFile returns a unique path that does not exist yet, and the test uses it as a
    // scratch directory.
    const auto folder = juce::File::createTempFile ("-presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("rewind-and-brake.xml");

    ASSERT_TRUE (file.replaceWithText (good));
    // This control run shows the good file passes, so each later refusal comes from the one change
    // that case made.
    const auto control = runGenerator ({file.getFullPathName()});
    EXPECT_EQ (control.exitCode, 0) << "the good file passes: " << control.output;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto broken = c.breakIt (good);
        ASSERT_TRUE (broken.isNotEmpty() && broken != good) << "the case changes the file";
        ASSERT_TRUE (file.replaceWithText (broken));

        const auto run = runGenerator ({file.getFullPathName()});
        // The trailing newline is trimmed first, so a single error line counts as one line and not
        // two.
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (lines.size(), 1) << run.output;
        // Each error must start with the tool name and the file path, followed by a colon and
        // space.
        EXPECT_TRUE (lines[0].startsWith ("nebrisk-presets: " + file.getFullPathName() + ": ")) << run.output;
        EXPECT_TRUE (lines[0].contains (c.message)) << run.output;
    }

    // Two files naming the same preset: the second is refused.
    const auto twin = folder.getChildFile ("rewind-again.xml");
    // Both files hold the same text and so declare the same name. Only the later path given on the
    // command line must be reported.
    ASSERT_TRUE (file.replaceWithText (good) && twin.replaceWithText (good));
    const auto run = runGenerator ({file.getFullPathName(), twin.getFullPathName()});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains (twin.getFullPathName() + ": another preset is already named")) << run.output;

    folder.deleteRecursively();
}
} // namespace
