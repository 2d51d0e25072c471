#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Counts what the processor tells its wrappers beyond parameter values: the announcements that
    its state changed (a pattern edit), after which a host should ask to save. */
class StateChangeCounter : private juce::AudioProcessorListener
{
public:
    explicit StateChangeCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~StateChangeCounter() override { processor.removeListener (this); }

    int count() const { return changes; }

private:
    juce::AudioProcessor& processor;
    int changes = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        changes += details.nonParameterStateChanged ? 1 : 0;
    }

    JUCE_DECLARE_NON_COPYABLE (StateChangeCounter)
};
