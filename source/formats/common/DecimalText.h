#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace nebrisk::formats
{
/** A finite decimal number and nothing else (digits, one sign, point, exponent; spaces around
    it), read with a point in every locale: a host that set a decimal-comma locale still gets
    the plug-in's own texts back. No hex, "inf" or "nan", no trailing text. */
std::optional<double> parseDecimal (const juce::String& text);
} // namespace nebrisk::formats
