#pragma once

#include "GuiProbe.h"
#include "GuiTestHelpers.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

/** A fresh processor with the editor built on it, at its fixed 820 x 700. */
struct EditorFixture : ::testing::Test
{
    std::unique_ptr<RavokDistortionProcessor> processor = std::make_unique<RavokDistortionProcessor>();
    std::unique_ptr<RavokDistortionEditor> editor = std::make_unique<RavokDistortionEditor> (*processor);

    ~EditorFixture() override { editor.reset(); }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor->parameters.getParameter (id); }
    float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float value)
    {
        param (id).setValueNotifyingHost (param (id).convertTo0to1 (value));
    }

    /** Centre of a child, in the editor's (and its window's) coordinates. */
    static juce::Point<int> centreOf (juce::Component& c) { return c.getBoundsInParent().getCentre(); }
};
