#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The oscilloscope: copies the processor's 256 published output samples on every tick and
    draws them as a glowing trace on a ruled panel. Takes no mouse input. */
class WaveformDisplay : public juce::Component, public juce::Timer
{
public:
    explicit WaveformDisplay (RavokDistortionProcessor&);
    ~WaveformDisplay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    friend struct GuiProbe;

    RavokDistortionProcessor& processorRef;
    std::array<float, RavokDistortionProcessor::scopeSize> displayBuffer{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
