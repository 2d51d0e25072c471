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
/** Every program has a name, and selecting each one makes it the current one. */
CaseResult programs (Check&, Rig&);
/** Opened and closed ten times, then opened while audio runs: an editor of some size each time. */
CaseResult editorOpenClose (Check&, Rig&);
/** The host's scale factor (a VST3 content scale, an LV2 ui:scaleFactor) at 1, 1.5, 2 and 1
    again: the editor's size follows it. Ours also at the user's 150 %: the size is the product
    of both, from 820 x 700. */
CaseResult editorHostScale (Check&, Rig&, bool ownPlugin);
/** Each layout of a list hosts offer: an accepted one runs with its channel count and finite
    output, a refused one leaves the layout as it was; the default is restored at the end. Ours
    accepts exactly stereo and, where the format offers it, mono. */
CaseResult buses (Check&, Rig&, bool ownPlugin);

/** Blocks of every size at one rate, re-prepared for each size; the glitch rows all active
    and the mode changing with the rate, so every stage runs. */
CaseResult audioAtRate (Check&, Rig&, double rate, bool quick);
CaseResult zeroLengthBlocks (Check&, Rig&);
CaseResult oddBlockSizes (Check&, Rig&);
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

/** Each parameter set to NaN, +-infinity, huge and negative values by the host for a few blocks,
    then back: every sample finite, and one step later the same output as an untouched instance. */
CaseResult hostileParameterValues (PluginAccess&, juce::int64 seed);

/** Finite input at the float limit (constant and alternating) with each glitch row active, the
    mix dry, half and wet: every sample finite. */
CaseResult hugeInputEveryRow (Check&, Rig&);
CaseResult automationSubBlocks (Check&, Rig&);
CaseResult parameterThreadSafety (Check&, Rig&, juce::int64 seed);
CaseResult transportJumps (Check&, Rig&);
/** The host's bypass (the format's bypass parameter, else processBlockBypassed) on: the input
    passes unchanged; off again: processing resumes with finite output. */
CaseResult bypass (Check&, Rig&);

CaseResult stateRoundTrip (Check&, Rig&);
CaseResult stateByteIdentical (Check&, Rig&);
CaseResult stateFromBackgroundThread (Check&, Rig&);
/** Saves and restores of a few states in random order while audio runs: each save holds the
    state restored last. */
CaseResult stateInRandomOrder (Check&, Rig&, juce::int64 seed);
CaseResult identicalOutput (PluginAccess&, const BatteryOptions&);
} // namespace nebrisk::host
