#include "params/ParameterSnapshot.h"
#include "params/ParameterIds.h"

#include <cmath>

namespace nebrisk::params
{
SnapshotReader::Value::Value (juce::AudioProcessorValueTreeState& state, const char* id)
    : raw (state.getRawParameterValue (id))
{
    const auto* parameter = state.getParameter (id);
    jassert (raw != nullptr && parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    lowest = range.start;
    highest = range.end;
    lastGood = parameter->convertFrom0to1 (parameter->getDefaultValue());
}

float SnapshotReader::Value::read() noexcept
{
    const auto value = raw->load();

    if (std::isfinite (value))
        lastGood = juce::jlimit (lowest, highest, value);

    return lastGood;
}

SnapshotReader::SnapshotReader (juce::AudioProcessorValueTreeState& state)
    : driveValue (state, drive)
    , mixValue (state, mix)
    , outputValue (state, output)
    , modeValue (state, mode)
    , cutoffValue (state, filterCutoff)
    , resoValue (state, filterReso)
    , filterTypeValue (state, filterType)
    , glitchOnValue (state, params::glitchOn)
    , glitchChaosValue (state, params::glitchChaos)
{
}

Snapshot SnapshotReader::read() noexcept
{
    return {driveValue.read(), mixValue.read(),        outputValue.read(),   modeValue.read(),       cutoffValue.read(),
            resoValue.read(),  filterTypeValue.read(), glitchOnValue.read(), glitchChaosValue.read()};
}
} // namespace nebrisk::params
