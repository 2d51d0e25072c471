#pragma once

#include <juce_core/juce_core.h>

namespace nebrisk::host
{
/** `nebrisk-host presets`: loads every factory .vstpreset into the built VST3 through JUCE's
    VST3 hosting and compares the state it then saves with the preset's saved state, and its
    audio with nebrisk-render's for the presets that draw no random numbers. Returns the exit
    status. */
int checkVst3Presets (const juce::StringArray& args);
} // namespace nebrisk::host
