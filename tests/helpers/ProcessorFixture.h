#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

/** Sets a parameter by its plain value, as a host or the editor would. */
inline void setPlain (RavokDistortionProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << "no parameter " << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float plainValue (RavokDistortionProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** A fresh processor on the heap (it holds a 768 kB ring), seeded for repeatable draws. */
struct ProcessorFixture : ::testing::Test
{
    std::unique_ptr<RavokDistortionProcessor> processor = std::make_unique<RavokDistortionProcessor>();

    void prepare (double sampleRate, int blockSize)
    {
        processor->setRandomSeed (1234);
        processor->prepareToPlay (sampleRate, blockSize);
    }
};
