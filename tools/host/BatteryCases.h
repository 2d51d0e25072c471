#pragma once

// The battery's cases, one function each, grouped by concern in LifecycleCases.cpp,
// AudioCases.cpp and StateCases.cpp. Most run on one new instance, which the battery makes
// for them (onNewInstance in BatteryRig.h); the others make their own.
#include "Battery.h"

namespace nebrisk::host
{
struct Check;
struct Rig;

CaseResult openAndClose (PluginAccess&, juce::int64 seed);
CaseResult pluginInfo (Check&, Rig&);
CaseResult programs (Check&, Rig&);
CaseResult editorOpenClose (Check&, Rig&);
/** The host's scale factor (a VST3 content scale, an LV2 ui:scaleFactor) at 1, 1.5, 2 and 1
    again, with the user's scale at 100 % and at 150 %: the editor's size is their product. */
CaseResult editorHostScale (Check&, Rig&);
CaseResult buses (Check&, Rig&);

/** Blocks of every size at one rate, re-prepared for each size; the glitch rows all active
    and the mode changing with the rate, so every stage runs. */
CaseResult audioAtRate (Check&, Rig&, double rate, bool quick);
CaseResult zeroLengthBlocks (Check&, Rig&);
CaseResult oversizedBlock (PluginAccess&, juce::int64 seed);
CaseResult rateChangeWithoutRelease (Check&, Rig&);
CaseResult silenceAfterNoise (Check&, Rig&, int mode);

/** A block that a host might pass on from a faulty source. */
struct Poison
{
    const char* name;
    float value;
    bool wholeBlock;
};

CaseResult recoveryFromPoison (PluginAccess&, juce::int64 seed, const Poison&);
CaseResult automationSubBlocks (Check&, Rig&);
CaseResult parameterThreadSafety (Check&, Rig&, juce::int64 seed);
CaseResult transportJumps (Check&, Rig&);

CaseResult stateRoundTrip (Check&, Rig&);
CaseResult stateByteIdentical (Check&, Rig&);
CaseResult stateFromBackgroundThread (Check&, Rig&);
CaseResult identicalOutput (PluginAccess&, const BatteryOptions&);
} // namespace nebrisk::host
