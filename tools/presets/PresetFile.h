#pragma once

#include "PluginProcessor.h"

#include <array>
#include <map>
#include <memory>

namespace nebrisk::presets
{
using PatternRows =
    std::array<std::array<int, RavokDistortionProcessor::numSteps>, RavokDistortionProcessor::numGlitchRows>;

/** One factory preset as its file in presets/ holds it: a name, a one-line description and the
    saved-state XML (the nine parameters and the five pattern rows). */
struct Preset
{
    juce::String slug; ///< the file name without ".xml": file names and LV2 URIs use it
    juce::String name;
    juce::String description;
    std::map<juce::String, double> params; ///< plain values by parameter ID
    PatternRows rows{};
    std::unique_ptr<juce::XmlElement> state; ///< the Parameters element, as the processor reads it
};

/** Reads and checks a preset file against the processor's parameters: every parameter exactly
    once, within its range and on its step, five rows of 16 cells (0 to 9, a to f, g = 16) whose
    blocks neither overlap nor run past the last step. Returns an error (without the file name)
    or an empty string. */
juce::String readPreset (const juce::File& file, Preset& preset);

/** Loads the preset into a fresh processor through setStateInformation and saves it with
    getStateInformation: the block a host would store. Fails when the processor does not keep
    exactly the file's values (returns the error, or an empty string). */
juce::String saveThroughProcessor (const Preset& preset, juce::MemoryBlock& block);
} // namespace nebrisk::presets
