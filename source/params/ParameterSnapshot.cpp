/*
 * Each Value keeps its parameter's atomic, its range ends and a last good value that starts at the
 * default. read stores each finite, clamped value as the new last good one, while running only
 * computes it. SnapshotReader::read fills each Snapshot field through the member pointers in
 * snapshotFields, whose order matches values.
 */
#include "params/ParameterSnapshot.h"

#include <cmath>

namespace nebrisk::params
{
SnapshotReader::Value::Value (juce::AudioProcessorValueTreeState& state, const char* parameterId)
    : raw (state.getRawParameterValue (parameterId))
{
    const auto* parameter = state.getParameter (parameterId);
    jassert (raw != nullptr && parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    lowest = range.start;
    highest = range.end;
    // getDefaultValue is normalised 0 to 1, so it is turned into the plain value that the raw
    // atomic holds.
    lastGood.store (parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

float SnapshotReader::Value::read() noexcept
{
    const auto value = raw->load();

    if (std::isfinite (value))
        lastGood.store (juce::jlimit (lowest, highest, value));

    // The value is loaded back rather than returned directly, so an out-of-range value leaves
    // clamped: 150 for a 0..100 drive reads as 100.
    return lastGood.load();
}

float SnapshotReader::Value::running() const noexcept
{
    const auto value = raw->load();
    return std::isfinite (value) ? juce::jlimit (lowest, highest, value) : lastGood.load();
}

SnapshotReader::SnapshotReader (juce::AudioProcessorValueTreeState& state)
    : values (makeValues (state, std::make_index_sequence<(size_t) numParameters>()))
{
}

Snapshot SnapshotReader::read() noexcept
{
    Snapshot snapshot{};

    for (size_t i = 0; i < values.size(); ++i)
        snapshot.*snapshotFields[i].field = values[i].read();

    return snapshot;
}

juce::Optional<float> SnapshotReader::runningValue (const juce::String& id) const noexcept
{
    const auto index = indexOf (id);

    if (index < 0)
        return juce::nullopt;

    return values[(size_t) index].running();
}
} // namespace nebrisk::params
