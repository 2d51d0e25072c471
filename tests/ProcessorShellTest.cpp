/*
 * These tests check the processor's host-facing shell: the bus layouts it accepts, its fixed
 * answers to host queries, its single program, its default stereo buses, the zeroed values it
 * publishes before any audio, the row order of the glitch names and the editor's size. Each test
 * builds its own processor, so no test depends on another's state. The layout test runs once per
 * LayoutCase through gtest's value parameterisation.
 */
#include "helpers/ProcessorFixture.h"

using Set = juce::AudioChannelSet;

// name also becomes the gtest name suffix through the lambda at the instantiation, so it must
// contain only letters, digits and underscores. accepted is the result isBusesLayoutSupported must
// give.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

class BusLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayoutTest, AcceptsOnlyMatchingMonoOrStereo)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;

    juce::AudioProcessor::BusesLayout layout;
    // A disabled set adds no input bus at all, which is how "none_stereo" builds a layout with an
    // output and no input.
    if (!c.input.isDisabled())
        layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);

    EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
}

// Only the two cases where input equals output and is mono or stereo are accepted. Mismatched
// channel counts, a missing input and 5.1 are all refused.
INSTANTIATE_TEST_SUITE_P (Layouts, BusLayoutTest,
                          ::testing::Values (LayoutCase{"stereo_stereo", Set::stereo(), Set::stereo(), true},
                                             LayoutCase{"mono_mono", Set::mono(), Set::mono(), true},
                                             LayoutCase{"mono_stereo", Set::mono(), Set::stereo(), false},
                                             LayoutCase{"stereo_mono", Set::stereo(), Set::mono(), false},
                                             LayoutCase{"none_stereo", Set::disabled(), Set::stereo(), false},
                                             LayoutCase{"surround", Set::create5point1(), Set::create5point1(), false}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProcessorShell, AnswersHostQueries)
{
    RavokDistortionProcessor p;

    EXPECT_EQ (p.getName(), "Nebrisk Tessit");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
}

TEST (ProcessorShell, HasOneProgramCalledDefault)
{
    RavokDistortionProcessor p;

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Asking for program 3 is ignored, and the current program stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // An index outside the single program gives an empty name, not "Default".
    EXPECT_EQ (p.getProgramName (5), juce::String());
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (ProcessorShell, DefaultBusesAreStereo)
{
    RavokDistortionProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, FreshProcessorPublishesNothingYet)
{
    RavokDistortionProcessor p;

    // -1 marks that no sequencer step has played yet, while the levels, scope samples and pattern
    // cells all start at zero.
    EXPECT_EQ (p.currentStep.load(), -1);
    EXPECT_EQ (p.activeGlitches.load(), 0);
    EXPECT_EQ (p.inputLevelL.load(), 0.0f);
    EXPECT_EQ (p.outputLevelR.load(), 0.0f);

    for (auto& v : p.scopeBuffer)
        EXPECT_EQ (v.load(), 0.0f);

    for (auto& row : p.glitchPattern)
        for (auto& cell : row)
            EXPECT_EQ (cell.load(), 0);
}

TEST (ProcessorShell, GlitchNamesInRowOrder)
{
    // Row order matters because glitchPattern rows are indexed the same way, with row 3 being
    // REVERSE in the preset files.
    const char* expected[] = {"STUTTER", "TAPE STOP", "CRUSH", "REVERSE", "GATE"};

    for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
        EXPECT_STREQ (RavokDistortionProcessor::glitchNames[row], expected[row]);
}

TEST (ProcessorShell, EditorIsTheFixedSize)
{
    RavokDistortionProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

    ASSERT_NE (editor, nullptr);
    // The editor must open at exactly 820 by 700.
    EXPECT_EQ (editor->getWidth(), 820);
    EXPECT_EQ (editor->getHeight(), 700);
}
