#pragma once

#include <juce_core/juce_core.h>

namespace nebrisk::host
{
/** Times each plug-in on identical blocks at 48 kHz, blocks of 64 and 512, and prints ns per
    sample frame and the real-time factor; ours also with a heavy setting. Returns an exit code. */
int runBench (const juce::StringArray& plugins, double secondsPerRun);
} // namespace nebrisk::host
