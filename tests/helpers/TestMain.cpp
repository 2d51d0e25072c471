#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE objects (timers, fonts, components) need the message manager set up before any test.
// The editor's scale setting is read from an empty folder of the run's own, so a scale the
// user picked never reaches the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::TemporaryFile configHome;
    configHome.getFile().createDirectory();
    setenv ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toRawUTF8(), 1);

    const auto result = RUN_ALL_TESTS();
    configHome.getFile().deleteRecursively();
    return result;
}
