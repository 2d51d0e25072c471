#pragma once

#include "Battery.h"

namespace nebrisk::host
{
/** The processor linked in directly from the shared code, as the plug-in formats create it. */
class LinkedAccess final : public PluginAccess
{
public:
    juce::String formatName() const override { return "linked"; }
    std::unique_ptr<juce::AudioProcessor> create() override;
    juce::MemoryBlock getPluginState (juce::AudioProcessor&) override;
    void setPluginState (juce::AudioProcessor&, const juce::MemoryBlock&) override;
};
} // namespace nebrisk::host
