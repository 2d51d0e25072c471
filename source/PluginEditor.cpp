#include "PluginEditor.h"

RavokDistortionEditor::RavokDistortionEditor (RavokDistortionProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
{
    setSize (820, 700);
}

RavokDistortionEditor::~RavokDistortionEditor() = default;

void RavokDistortionEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff030008));
}

void RavokDistortionEditor::resized() {}
