/*
 * Checks the CHAOS and RESET actions directly on the fixture's processor. CHAOS must depend only
 * on its seeded generator, must move the state off its defaults, and must leave the glitch switch
 * off. RESET must clear the glitch pattern and restore the listed parameter values. Each action
 * must report exactly one state change.
 */
#include "actions/ChaosReset.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/StateChangeCounter.h"
#include "helpers/StateSnapshot.h"

// The CHAOS and RESET actions on a processor alone: no editor, no window.
using ChaosReset = ProcessorFixture;

TEST_F (ChaosReset, ChaosDependsOnlyOnItsGenerator)
{
    auto twin = std::make_unique<RavokDistortionProcessor>();
    auto other = std::make_unique<RavokDistortionProcessor>();
    // a and b share seed 77, so processor and twin must end equal; c's seed 78 must give a
    // different state.
    juce::Random a (77), b (77), c (78);

    nebrisk::actions::runChaos (*processor, a);
    nebrisk::actions::runChaos (*twin, b);
    nebrisk::actions::runChaos (*other, c);

    const auto state = StateSnapshot::of (*processor);
    EXPECT_EQ (state, StateSnapshot::of (*twin));
    EXPECT_NE (state, StateSnapshot::of (*other));
    // Compared with a freshly built processor, so CHAOS must leave at least one default changed.
    EXPECT_NE (state, StateSnapshot::of (*std::make_unique<RavokDistortionProcessor>())) << "CHAOS changed nothing";
    EXPECT_EQ (plainValue (*processor, "glitchOn"), 0.0f) << "the glitch switch is not CHAOS's to set";
}

TEST_F (ChaosReset, ResetUndoesChaos)
{
    juce::Random random (5);
    nebrisk::actions::runChaos (*processor, random);
    nebrisk::actions::runReset (*processor);

    // ASSERT stops at the first nonzero cell and names its row and step.
    for (int r = 0; r < RavokDistortionProcessor::numGlitchRows; ++r)
        for (int s = 0; s < RavokDistortionProcessor::numSteps; ++s)
            ASSERT_EQ (processor->glitchPattern[r][s].load(), 0) << r << "," << s;

    const std::pair<const char*, float> expected[] = {
        {"drive", 50.0f}, {"mix", 50.0f},       {"output", -9.0f},      {"filterCutoff", 2002.0f},
        {"mode", 0.0f},   {"filterType", 0.0f}, {"glitchChaos", 50.0f},
    };
    // Plain values are checked within 0.01, and any failure is tagged with the parameter id.
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (plainValue (*processor, id), value, 0.01f) << id;
}

// Both rewrite the pattern, which is no parameter: the host must hear that the state changed.
TEST_F (ChaosReset, EachTellsTheHostThePatternChanged)
{
    // Counts are cumulative from here, so the 2 after RESET means it added exactly one.
    const StateChangeCounter stateChanges (*processor);
    juce::Random random (3);

    nebrisk::actions::runChaos (*processor, random);
    EXPECT_EQ (stateChanges.count(), 1);
    nebrisk::actions::runReset (*processor);
    EXPECT_EQ (stateChanges.count(), 2);
}
