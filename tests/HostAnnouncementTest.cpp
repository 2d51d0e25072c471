#include "helpers/ProcessorFixture.h"

#include <map>
#include <ostream>

// What the wrappers hear about parameter values: JUCE's LV2 wrapper listens as an
// AudioProcessorListener and sends a host only the values it is told about.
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

std::unique_ptr<RavokDistortionProcessor> makeProcessorFor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<RavokDistortionProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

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

struct WrapperCase
{
    const char* name;
    juce::AudioProcessor::WrapperType wrapper;
    bool announcesOnPrepare;
};

std::ostream& operator<< (std::ostream& os, const WrapperCase& c)
{
    return os << c.name;
}

struct HostAnnouncement : ::testing::TestWithParam<WrapperCase>
{
};
} // namespace

// The LV2 wrapper never asks for values, so a fresh LV2 instance tells them once it is prepared;
// the other wrappers read values themselves, and a VST3 host would take an announcement for an edit.
TEST_P (HostAnnouncement, OnPrepareOnlyInTheLv2Build)
{
    auto p = makeProcessorFor (GetParam().wrapper);
    setPlain (*p, "filterCutoff", 5000.0f);

    ValueLog log;
    p->addListener (&log);
    p->prepareToPlay (48000.0, 512);
    p->removeListener (&log);

    if (GetParam().announcesOnPrepare)
        EXPECT_TRUE (announcedEveryValue (*p, log));
    else
        EXPECT_EQ (log.calls, 0);
}

// A restore announces every value, also those the block leaves as they were.
TEST_P (HostAnnouncement, AfterRestoreEveryValueEvenUnchanged)
{
    auto p = makeProcessorFor (GetParam().wrapper);
    setPlain (*p, "drive", 33.0f);
    setPlain (*p, "mix", 40.0f);

    juce::MemoryBlock block;
    p->getStateInformation (block);

    ValueLog log;
    p->addListener (&log);
    p->setStateInformation (block.getData(), (int) block.getSize());
    p->removeListener (&log);

    EXPECT_TRUE (announcedEveryValue (*p, log));
    EXPECT_FLOAT_EQ (plainValue (*p, "drive"), 33.0f);
}

INSTANTIATE_TEST_SUITE_P (Wrappers, HostAnnouncement,
                          ::testing::Values (WrapperCase{"Lv2", juce::AudioProcessor::wrapperType_LV2, true},
                                             WrapperCase{"Vst3", juce::AudioProcessor::wrapperType_VST3, false},
                                             WrapperCase{"Standalone", juce::AudioProcessor::wrapperType_Standalone,
                                                         false}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
