#include "helpers/ProcessorFixture.h"

#include <map>

// What the wrappers hear about parameter values: a wrapper listening as an AudioProcessorListener
// passes on only the values it is told about.
namespace
{
struct ValueLog : juce::AudioProcessorListener
{
    std::map<int, float> values; // parameter index -> last normalised value announced
    int calls = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
        ++calls;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

::testing::AssertionResult announcedEveryValue (RavokDistortionProcessor& p, const ValueLog& log)
{
    for (auto* parameter : p.getParameters())
    {
        const auto it = log.values.find (parameter->getParameterIndex());

        if (it == log.values.end())
            return ::testing::AssertionFailure() << parameter->getName (64) << " was not announced";

        if (it->second != parameter->getValue())
            return ::testing::AssertionFailure() << parameter->getName (64) << " announced as " << it->second
                                                 << ", runs at " << parameter->getValue();
    }

    return ::testing::AssertionSuccess();
}
} // namespace

// Preparing tells nobody anything: hosts read values themselves, and a VST3 host would take an
// announcement for an edit of the user's.
TEST (HostAnnouncement, NoneOnPrepare)
{
    RavokDistortionProcessor p;
    setPlain (p, "filterCutoff", 5000.0f);

    ValueLog log;
    p.addListener (&log);
    p.prepareToPlay (48000.0, 512);
    p.removeListener (&log);

    EXPECT_EQ (log.calls, 0);
}

// A restore announces every value, also those the block leaves as they were.
TEST (HostAnnouncement, AfterRestoreEveryValueEvenUnchanged)
{
    RavokDistortionProcessor p;
    setPlain (p, "drive", 33.0f);
    setPlain (p, "mix", 40.0f);

    juce::MemoryBlock block;
    p.getStateInformation (block);

    ValueLog log;
    p.addListener (&log);
    p.setStateInformation (block.getData(), (int) block.getSize());
    p.removeListener (&log);

    EXPECT_TRUE (announcedEveryValue (p, log));
    EXPECT_FLOAT_EQ (plainValue (p, "drive"), 33.0f);
}
