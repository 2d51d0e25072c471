#pragma once

#include <juce_core/juce_core.h>

class RavokDistortionProcessor;

/** What the editor's CHAOS and RESET buttons do to the processor: the pattern and eight
    parameters (all but the glitch switch) in one change gesture each, so a host recording
    automation sees where the change starts and ends. Message thread only. */
namespace nebrisk::actions
{
/** A random pattern, and each of the eight parameters at a random place in its CHAOS interval;
    draws only from the given generator, never the processor's audio-thread one. */
void runChaos (RavokDistortionProcessor&, juce::Random&);

/** An empty pattern, the six continuous parameters in the middle of their normalised ranges and
    both menus on their first choice (the middle, not the parameters' defaults). */
void runReset (RavokDistortionProcessor&);
} // namespace nebrisk::actions
