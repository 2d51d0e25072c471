#pragma once

#include "PluginProcessor.h"

/** Placeholder until the full editor lands: the fixed 820 x 700 window. */
class RavokDistortionEditor : public juce::AudioProcessorEditor
{
public:
    explicit RavokDistortionEditor (RavokDistortionProcessor&);
    ~RavokDistortionEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    RavokDistortionProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavokDistortionEditor)
};
