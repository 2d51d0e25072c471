#pragma once

#include <juce_core/juce_core.h>

namespace nebrisk::host
{
/** Times each plug-in on identical blocks at 48 kHz, blocks of 64 and 512, and prints ns per
    sample frame and the real-time factor, the best of `rounds` runs taken in turn across all
    of them; ours also with a heavy setting. Returns an exit code. */
int runBench (const juce::StringArray& plugins, double secondsPerRun, int rounds);
} // namespace nebrisk::host
