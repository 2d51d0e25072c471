#include "helpers/ProcessorFixture.h"

namespace
{
enum class Kind
{
    continuous, // AudioParameterFloat
    choice,     // AudioParameterChoice
    toggle      // AudioParameterBool
};

struct ParameterRow
{
    Kind kind;
    const char* id;
    const char* name;
    float start;
    float end;
    float interval;
    float skew;
    float defaultPlain;
};

// The host-visible order, ranges and defaults.
const ParameterRow parameterTable[] = {
    {Kind::continuous, "drive", "Drive", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f},
    {Kind::continuous, "mix", "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f},
    {Kind::continuous, "output", "Output", -24.0f, 6.0f, 0.1f, 1.0f, 0.0f},
    {Kind::choice, "mode", "Mode", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f},
    {Kind::continuous, "filterCutoff", "Filter Cutoff", 20.0f, 20000.0f, 1.0f, 0.3f, 20000.0f},
    // Given as 0.707; JUCE 7 snaps a float parameter's default to its 0.01 step.
    {Kind::continuous, "filterReso", "Filter Resonance", 0.1f, 10.0f, 0.01f, 0.5f, 0.71f},
    {Kind::choice, "filterType", "Filter Type", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f},
    {Kind::toggle, "glitchOn", "Glitch On", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {Kind::continuous, "glitchChaos", "Glitch Chaos", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f},
};
} // namespace

TEST (Parameters, NineInTableOrderWithRangesAndDefaults)
{
    RavokDistortionProcessor p;
    const auto& params = p.getParameters();

    ASSERT_EQ (params.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = parameterTable[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);

        SCOPED_TRACE (row.id);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getParameterIndex(), i);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getLabel(), juce::String());
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (plainValue (p, row.id), row.defaultPlain);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultPlain);
    }
}

// Every row is checked: a parameter of another class than its row says fails instead of
// dropping out of the check.
TEST (Parameters, EachHasItsClassAndStep)
{
    RavokDistortionProcessor p;

    for (const auto& row : parameterTable)
    {
        auto* param = p.parameters.getParameter (row.id);
        ASSERT_NE (param, nullptr) << row.id;

        switch (row.kind)
        {
            case Kind::continuous:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr) << row.id << " is not a float";
                break;
            case Kind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (param), nullptr) << row.id << " is not a choice";
                break;
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr) << row.id << " is not a bool";
                break;
        }

        EXPECT_FLOAT_EQ (param->getNormalisableRange().interval, row.interval) << row.id;
    }
}

TEST (Parameters, ChoiceTextsAndBool)
{
    RavokDistortionProcessor p;

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("mode"));
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("filterType"));
    auto* glitch = dynamic_cast<juce::AudioParameterBool*> (p.parameters.getParameter ("glitchOn"));
    ASSERT_TRUE (mode && type && glitch);

    EXPECT_EQ (mode->choices, juce::StringArray ({"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"}));
    EXPECT_EQ (type->choices, juce::StringArray ({"LOWPASS", "HIGHPASS", "BANDPASS"}));
    EXPECT_EQ (mode->getCurrentChoiceName(), "HARD CLIP");
    EXPECT_EQ (type->getCurrentChoiceName(), "LOWPASS");
    EXPECT_FALSE (glitch->get());
    EXPECT_EQ (glitch->getCurrentValueAsText(), "Off");
}

TEST (Parameters, DefaultsNormalise)
{
    RavokDistortionProcessor p;

    const std::pair<const char*, float> expected[] = {{"drive", 0.5f},        {"mix", 1.0f},         {"output", 0.8f},
                                                      {"filterCutoff", 1.0f}, {"glitchChaos", 0.5f}, {"mode", 0.0f},
                                                      {"filterType", 0.0f},   {"glitchOn", 0.0f}};

    for (const auto& [id, normalised] : expected)
        EXPECT_NEAR (p.parameters.getParameter (id)->getValue(), normalised, 1.0e-6f) << id;

    // sqrt ((0.71 - 0.1) / 9.9): the default snapped to its step, then skewed.
    EXPECT_NEAR (p.parameters.getParameter ("filterReso")->getValue(), 0.2482f, 1.0e-4f);
}

struct NormalisedCase
{
    const char* id;
    float normalised;
    float expectedPlain;
};

class NormalisedMappingTest : public ::testing::TestWithParam<NormalisedCase>
{
};

TEST_P (NormalisedMappingTest, SkewAndSnap)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;
    auto* param = p.parameters.getParameter (c.id);

    param->setValueNotifyingHost (c.normalised);
    EXPECT_NEAR (plainValue (p, c.id), c.expectedPlain, 1.0e-4f) << c.id << " at " << c.normalised;
}

INSTANTIATE_TEST_SUITE_P (Parameters, NormalisedMappingTest,
                          ::testing::Values (NormalisedCase{"filterCutoff", 0.5f, 2002.0f},
                                             NormalisedCase{"filterReso", 0.25f, 0.72f},
                                             NormalisedCase{"mode", 1.0f / 3.0f, 1.0f},
                                             NormalisedCase{"filterType", 1.0f, 2.0f},
                                             NormalisedCase{"glitchOn", 1.0f, 1.0f}));

struct PlainCase
{
    const char* id;
    float set;
    float expected;
};

class PlainSnapTest : public ::testing::TestWithParam<PlainCase>
{
};

TEST_P (PlainSnapTest, SnapsToStepAndClampsToRange)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;

    setPlain (p, c.id, c.set);
    EXPECT_NEAR (plainValue (p, c.id), c.expected, 1.0e-4f) << c.id << " set to " << c.set;
}

INSTANTIATE_TEST_SUITE_P (Parameters, PlainSnapTest,
                          ::testing::Values (PlainCase{"drive", 33.33f, 33.3f},
                                             PlainCase{"filterCutoff", 440.4f, 440.0f}, PlainCase{"output", 9.0f, 6.0f},
                                             PlainCase{"output", -30.0f, -24.0f}, PlainCase{"filterReso", 0.0f, 0.1f}));

TEST (Parameters, ValueTextHasTheStepsDecimals)
{
    RavokDistortionProcessor p;

    EXPECT_EQ (p.parameters.getParameter ("drive")->getCurrentValueAsText(), "50.0");
    EXPECT_EQ (p.parameters.getParameter ("filterCutoff")->getCurrentValueAsText(), "20000");
    EXPECT_EQ (p.parameters.getParameter ("filterReso")->getCurrentValueAsText(), "0.71");
    EXPECT_EQ (p.parameters.getParameter ("output")->getCurrentValueAsText(), "0.0");
}
