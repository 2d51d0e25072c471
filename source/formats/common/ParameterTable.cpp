/*
 * Maps a table entry to its choice labels by ID, and makes a host's plain value fit the entry's
 * range and kind.
 */
#include "ParameterTable.h"

#include <cmath>

namespace nebrisk::formats
{
juce::StringArray choiceLabels (const ParameterInfo& info)
{
    if (juce::String (info.id) == params::mode)
        return params::modeChoices();

    if (juce::String (info.id) == params::filterType)
        return params::filterTypeChoices();

    return {};
}

std::optional<float> sanitisePlain (const ParameterInfo& info, float value) noexcept
{
    if (!std::isfinite (value))
        return std::nullopt;

    const auto clamped = juce::jlimit (info.minimum, info.maximum, value);

    switch (info.kind)
    {
        case Kind::choice:
            // Example: 1.6 on Mode becomes 2; -3 on Filter Type is clamped to 0 first.
            return std::round (clamped);
        case Kind::toggle:
            // A toggle given exactly 0.5 turns on.
            return clamped >= 0.5f ? 1.0f : 0.0f;
        case Kind::continuous:
            break;
    }

    return clamped;
}
} // namespace nebrisk::formats
