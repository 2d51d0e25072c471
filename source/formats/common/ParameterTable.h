#pragma once

#include "params/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The nine parameters as a plug-in format describes them to its host: ID, name, range, default,
    unit and kind, in the order hosts list them. The LV2 wrapper's control ports, its Turtle and
    a CLAP wrapper's parameter list all come from this one table; a unit test holds it to the
    processor's own parameter layout. */
namespace nebrisk::formats
{
enum class Unit
{
    none,
    percent,
    decibels,
    hertz
};

enum class Kind
{
    continuous,
    choice,
    toggle
};

struct ParameterInfo
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    Unit unit;
    Kind kind;
    bool logarithmic;
};

inline constexpr ParameterInfo parameterTable[] = {
    {params::drive, "Drive", 0.0f, 100.0f, 50.0f, Unit::percent, Kind::continuous, false},
    {params::mix, "Mix", 0.0f, 100.0f, 100.0f, Unit::percent, Kind::continuous, false},
    {params::output, "Output", -24.0f, 6.0f, 0.0f, Unit::decibels, Kind::continuous, false},
    {params::mode, "Mode", 0.0f, 3.0f, 0.0f, Unit::none, Kind::choice, false},
    {params::filterCutoff, "Filter Cutoff", 20.0f, 20000.0f, 20000.0f, Unit::hertz, Kind::continuous, true},
    // The processor declares 0.707; its step of 0.01 makes that 0.71, the value it runs.
    {params::filterReso, "Filter Resonance", 0.1f, 10.0f, 0.71f, Unit::none, Kind::continuous, false},
    {params::filterType, "Filter Type", 0.0f, 2.0f, 0.0f, Unit::none, Kind::choice, false},
    {params::glitchOn, "Glitch On", 0.0f, 1.0f, 0.0f, Unit::none, Kind::toggle, false},
    {params::glitchChaos, "Glitch Chaos", 0.0f, 100.0f, 50.0f, Unit::percent, Kind::continuous, false},
};

inline constexpr int numParameters = (int) std::size (parameterTable);

/** The labels of a choice's values, index by index; empty for any other kind. */
juce::StringArray choiceLabels (const ParameterInfo&);

/** A host's plain value as the processor may take it: nothing for a value that is not finite
    (the parameter keeps its value), otherwise clamped to the range, a choice rounded to the
    nearest index and a toggle switched at one half. */
std::optional<float> sanitisePlain (const ParameterInfo&, float value) noexcept;
} // namespace nebrisk::formats
