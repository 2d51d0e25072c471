/*
 * Reads a decimal number the same way in every locale. A character filter and sign handling come
 * first, then std::from_chars does the parsing.
 */
#include "DecimalText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace nebrisk::formats
{
std::optional<double> parseDecimal (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;

    // from_chars ignores LC_NUMERIC, and refuses a leading '+' that strtod took.
    const auto utf8 = trimmed.toStdString();
    auto begin = utf8.data();
    const auto end = begin + utf8.size();

    if (*begin == '+')
    {
        ++begin;

        // One '+' is dropped; "+-3", "++3" and a lone "+" are refused.
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
    }

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);

    // A result out of range, such as 1e999, reports an error. A stop before the end means trailing
    // text, as in 1.2.3.
    if (error != std::errc() || stop != end || !std::isfinite (value))
        return std::nullopt;

    return value;
}
} // namespace nebrisk::formats
