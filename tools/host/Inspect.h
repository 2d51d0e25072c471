#pragma once

#include <juce_core/juce_core.h>

namespace nebrisk::host
{
/** `nebrisk-host params BUNDLE`: one line per parameter as the host sees it (index, the
    format's parameter ID, name, default and its text), for comparing builds across platforms.
    Returns the exit status. */
int listParameters (const juce::StringArray& args);

/** `nebrisk-host render BUNDLE INPUT OUTPUT [...]`: a stereo WAV file through the loaded
    plug-in, placed and blocked as nebrisk-render places and blocks it, into a 32-bit float WAV
    file; optionally from a saved state, and saving the state afterwards. Returns the exit status. */
int renderThroughBundle (const juce::StringArray& args);
} // namespace nebrisk::host
