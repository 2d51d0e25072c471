/*
 * Gives the battery the processor built in directly through createPluginFilter, with state saved
 * and restored by the processor's own getStateInformation and setStateInformation, no format
 * wrapper between.
 */
#include "LinkedAccess.h"

namespace nebrisk::host
{
std::unique_ptr<juce::AudioProcessor> LinkedAccess::create()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

juce::MemoryBlock LinkedAccess::getPluginState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void LinkedAccess::setPluginState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace nebrisk::host
