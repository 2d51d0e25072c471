#pragma once

#include "PresetFile.h"

#include <vector>

/** The formats a factory preset ships in, each written from the block the processor saved. */
namespace nebrisk::presets
{
/** The preset as the pairs every writer needs. */
struct SavedPreset
{
    const Preset* preset;
    juce::MemoryBlock block;
};

/** An LV2 preset bundle for the plug-in URI: manifest.ttl listing every preset, and one
    SLUG.ttl per preset with the values of the nine control ports and a state that carries the
    block under the property the LV2 wrapper (and JUCE's client before it) restores from, as
    JUCE's base-64 text. Returns an error or an empty string. */
juce::String writeLv2Bundle (const juce::File& bundle, const std::vector<SavedPreset>& presets);

/** One NAME.vstpreset per preset: Steinberg's preset file for our VST3 component's class ID,
    whose component chunk is the block (JUCE's VST3 wrapper reads a bare block as it is). */
juce::String writeVst3Presets (const juce::File& folder, const std::vector<SavedPreset>& presets);

/** One SLUG.state per preset (the bare block, as the standalone app saves and loads states and
    nebrisk-render --state reads them) and index.tsv: slug, name and description per line. */
juce::String writeStateFiles (const juce::File& folder, const std::vector<SavedPreset>& presets);

/** Steinberg's preset file around a component state (in Vst3PresetFile.cpp, with the VST3 SDK). */
bool makeVst3PresetFile (const juce::MemoryBlock& componentState, const juce::String& name, juce::MemoryBlock& file);
} // namespace nebrisk::presets
