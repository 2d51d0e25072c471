#include "PluginProcessor.h"

// What the plug-in tells its host about itself beyond the audio.

void RavokDistortionProcessor::announceParameterValues()
{
    // Straight to the listeners: setting a parameter to the value it holds is dropped on the way
    // by some of them, and the host's copy may be the one that is stale.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void RavokDistortionProcessor::announcePatternEdit()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
