#pragma once

#include "Battery.h"

namespace nebrisk::host
{
/** A VST3 or LV2 plug-in loaded through JUCE's own hosting, the code path JUCE-based hosts use. */
class HostedAccess final : public PluginAccess
{
public:
    /** Finds the plug-in in a .vst3 bundle, an .lv2 bundle or by LV2 URI; null with a one-line
        error when there is none. */
    static std::unique_ptr<HostedAccess> open (const juce::String& bundleOrUri, juce::String& error);

    juce::String formatName() const override { return description.pluginFormatName; }
    std::unique_ptr<juce::AudioProcessor> create() override;
    juce::MemoryBlock getPluginState (juce::AudioProcessor&) override;
    void setPluginState (juce::AudioProcessor&, const juce::MemoryBlock&) override;
    bool offersMono() const override { return !isLV2(); }

    const juce::PluginDescription& getDescription() const { return description; }

private:
    HostedAccess();
    bool isLV2() const { return description.pluginFormatName == "LV2"; }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};
} // namespace nebrisk::host
