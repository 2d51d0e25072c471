#include "params/ParameterSnapshot.h"
#include "params/ParameterIds.h"

#include <cmath>

namespace nebrisk::params
{
SnapshotReader::Value::Value (juce::AudioProcessorValueTreeState& state, const char* parameterId)
    : id (parameterId)
    , raw (state.getRawParameterValue (parameterId))
{
    const auto* parameter = state.getParameter (parameterId);
    jassert (raw != nullptr && parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    lowest = range.start;
    highest = range.end;
    lastGood.store (parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

float SnapshotReader::Value::read() noexcept
{
    const auto value = raw->load();

    if (std::isfinite (value))
        lastGood.store (juce::jlimit (lowest, highest, value));

    return lastGood.load();
}

float SnapshotReader::Value::running() const noexcept
{
    const auto value = raw->load();
    return std::isfinite (value) ? juce::jlimit (lowest, highest, value) : lastGood.load();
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

const SnapshotReader::Value* SnapshotReader::find (const juce::String& id) const noexcept
{
    for (const auto* value : {&driveValue, &mixValue, &outputValue, &modeValue, &cutoffValue, &resoValue,
                              &filterTypeValue, &glitchOnValue, &glitchChaosValue})
        if (id == value->id)
            return value;

    return nullptr;
}

juce::Optional<float> SnapshotReader::runningValue (const juce::String& id) const noexcept
{
    if (const auto* value = find (id))
        return value->running();

    return juce::nullopt;
}
} // namespace nebrisk::params
