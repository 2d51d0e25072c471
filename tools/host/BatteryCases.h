#pragma once

// The battery's cases, one function each, grouped by concern in LifecycleCases.cpp,
// AudioCases.cpp and StateCases.cpp.
#include "Battery.h"

namespace nebrisk::host
{
CaseResult openAndClose (PluginAccess&, juce::int64 seed);
CaseResult pluginInfo (PluginAccess&, juce::int64 seed);
CaseResult programs (PluginAccess&, juce::int64 seed);
CaseResult editorOpenClose (PluginAccess&, juce::int64 seed);
CaseResult buses (PluginAccess&, juce::int64 seed);

CaseResult audioAtRate (PluginAccess&, juce::int64 seed, double rate, bool quick);
CaseResult zeroLengthBlocks (PluginAccess&, juce::int64 seed);
CaseResult oversizedBlock (PluginAccess&, juce::int64 seed);
CaseResult rateChangeWithoutRelease (PluginAccess&, juce::int64 seed);
CaseResult silenceAfterNoise (PluginAccess&, juce::int64 seed, int mode);

/** A block that a host might pass on from a faulty source. */
struct Poison
{
    const char* name;
    float value;
    bool wholeBlock;
};

CaseResult recoveryFromPoison (PluginAccess&, juce::int64 seed, const Poison&);
CaseResult automationSubBlocks (PluginAccess&, juce::int64 seed);
CaseResult parameterThreadSafety (PluginAccess&, juce::int64 seed);
CaseResult transportJumps (PluginAccess&, juce::int64 seed);

CaseResult stateRoundTrip (PluginAccess&, juce::int64 seed);
CaseResult stateByteIdentical (PluginAccess&, juce::int64 seed);
CaseResult stateFromBackgroundThread (PluginAccess&, juce::int64 seed);
CaseResult identicalOutput (PluginAccess&, const BatteryOptions&);
} // namespace nebrisk::host
