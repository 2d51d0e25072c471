#pragma once

#include "params/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <iterator>
#include <optional>

/** Every parameter in one table, in the order hosts list them: ID, name, kind, range, step, skew,
    default, unit, LV2's logarithmic flag and a choice's labels. The processor's layout, the
    audio thread's snapshot, the LV2 ports and Turtle, the CLAP parameter list, nebrisk-render's
    --set and the presets tool all read it; tests/ParameterTest.cpp holds each of them to it, and
    the table to what hosts have always been told.

    The order is the hosts' parameter index and LV2's port order: a new parameter is a new last
    row (docs/layout.md, "Adding a parameter"). Header only: nebrisk-host's battery reads it
    without the shared code. */
namespace nebrisk::params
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
    continuous, ///< juce::AudioParameterFloat
    choice,     ///< juce::AudioParameterChoice: 0 to the number of labels - 1, in steps of 1
    toggle      ///< juce::AudioParameterBool: 0 or 1
};

/** A choice's labels, index by index; empty for the other kinds. */
struct Labels
{
    constexpr Labels() = default;

    template <std::size_t N>
    constexpr Labels (const char* const (&list)[N]) noexcept
        : items (list)
        , size ((int) N)
    {
    }

    const char* const* items = nullptr;
    int size = 0;
};

struct ParameterInfo
{
    const char* id;   ///< what hosts, saved states and the tools address it by; LV2's port symbol
    const char* name; ///< the name hosts show
    Kind kind;
    float minimum, maximum;
    float step;         ///< the range's interval: the processor keeps values on it
    float skew;         ///< the range's skew (1 is linear)
    float defaultValue; ///< as the processor's layout declares it; hosts are told hostDefault()
    Unit unit;
    bool logarithmic; ///< LV2's pprops:logarithmic
    Labels labels;    ///< a choice's labels
};

inline constexpr const char* modeLabels[] = {"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"};
inline constexpr const char* filterTypeLabels[] = {"LOWPASS", "HIGHPASS", "BANDPASS"};

// clang-format off
inline constexpr ParameterInfo parameterTable[] = {
//   id            name                kind               min     max       step   skew  default   unit            log    labels
    {drive,        "Drive",            Kind::continuous,   0.0f,   100.0f, 0.1f,  1.0f,    50.0f, Unit::percent,  false, {}},
    {mix,          "Mix",              Kind::continuous,   0.0f,   100.0f, 0.1f,  1.0f,   100.0f, Unit::percent,  false, {}},
    {output,       "Output",           Kind::continuous, -24.0f,     6.0f, 0.1f,  1.0f,     0.0f, Unit::decibels, false, {}},
    {mode,         "Mode",             Kind::choice,       0.0f,     3.0f, 1.0f,  1.0f,     0.0f, Unit::none,     false, modeLabels},
    {filterCutoff, "Filter Cutoff",    Kind::continuous,  20.0f, 20000.0f, 1.0f,  0.3f, 20000.0f, Unit::hertz,    true,  {}},
    // Hosts are told 0.71 (hostDefault): the processor snaps 0.707 to its step.
    {filterReso,   "Filter Resonance", Kind::continuous,   0.1f,    10.0f, 0.01f, 0.5f,   0.707f, Unit::none,     false, {}},
    {filterType,   "Filter Type",      Kind::choice,       0.0f,     2.0f, 1.0f,  1.0f,     0.0f, Unit::none,     false, filterTypeLabels},
    {glitchOn,     "Glitch On",        Kind::toggle,       0.0f,     1.0f, 1.0f,  1.0f,     0.0f, Unit::none,     false, {}},
    {glitchChaos,  "Glitch Chaos",     Kind::continuous,   0.0f,   100.0f, 0.1f,  1.0f,    50.0f, Unit::percent,  false, {}},
};
// clang-format on

inline constexpr int numParameters = (int) std::size (parameterTable);

namespace detail
{
constexpr bool sameText (const char* a, const char* b) noexcept
{
    for (; *a != 0 && *a == *b; ++a, ++b)
    {
    }

    return *a == *b;
}

/** What LV2 takes as a port symbol (and JUCE hashes as plain ASCII for CLAP's IDs). */
constexpr bool isSymbol (const char* text) noexcept
{
    if (!((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z') || *text == '_'))
        return false;

    for (; *text != 0; ++text)
        if (!((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z') || (*text >= '0' && *text <= '9') ||
              *text == '_'))
            return false;

    return true;
}

constexpr bool isWellFormed (const ParameterInfo& p) noexcept
{
    const bool common = isSymbol (p.id) && *p.name != 0 && p.minimum < p.maximum && p.step > 0.0f && p.skew > 0.0f &&
                        p.defaultValue >= p.minimum && p.defaultValue <= p.maximum &&
                        (!p.logarithmic || (p.kind == Kind::continuous && p.minimum > 0.0f));

    switch (p.kind)
    {
        case Kind::continuous:
            return common && p.labels.size == 0;
        case Kind::choice:
            return common && p.labels.size >= 2 && p.minimum == 0.0f && p.maximum == (float) (p.labels.size - 1) &&
                   p.step == 1.0f && p.skew == 1.0f && p.unit == Unit::none &&
                   p.defaultValue == (float) (int) p.defaultValue;
        case Kind::toggle:
            return common && p.labels.size == 0 && p.minimum == 0.0f && p.maximum == 1.0f && p.step == 1.0f &&
                   p.skew == 1.0f && p.unit == Unit::none && (p.defaultValue == 0.0f || p.defaultValue == 1.0f);
    }

    return false;
}

constexpr bool tableIsWellFormed() noexcept
{
    for (int i = 0; i < numParameters; ++i)
    {
        if (!isWellFormed (parameterTable[i]))
            return false;

        for (int j = 0; j < i; ++j)
            if (sameText (parameterTable[i].id, parameterTable[j].id))
                return false;
    }

    return true;
}
} // namespace detail

static_assert (detail::tableIsWellFormed(),
               "each row: an LV2 symbol as its ID (no ID twice), a name, a range with its default inside, a step "
               "and skew above 0; a choice 0 to its labels - 1 in steps of 1, a toggle 0 to 1; logarithmic only "
               "above 0");

/** The table's index of a parameter ID, or -1. */
constexpr int indexOf (const char* id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (detail::sameText (parameterTable[i].id, id))
            return i;

    return -1;
}

inline int indexOf (const juce::String& id) noexcept
{
    return indexOf (id.toRawUTF8());
}

/** The row of a parameter ID, or nullptr. */
inline const ParameterInfo* find (const juce::String& id) noexcept
{
    const auto index = indexOf (id);
    return index >= 0 ? &parameterTable[index] : nullptr;
}

/** A unit as a value's text ends with it: "%", "dB", "Hz", or nothing. */
constexpr const char* unitSymbol (Unit unit) noexcept
{
    switch (unit)
    {
        case Unit::percent:
            return "%";
        case Unit::decibels:
            return "dB";
        case Unit::hertz:
            return "Hz";
        case Unit::none:
            break;
    }

    return "";
}

/** The labels of a choice's values, index by index; empty for any other kind. */
inline juce::StringArray choiceLabels (const ParameterInfo& info)
{
    return juce::StringArray (info.labels.items, info.labels.size);
}

/** The decimals of a step, counted as JUCE's float parameter counts them for its value text. */
inline int decimalsOf (float step) noexcept
{
    if (step == std::floor (step))
        return 0;

    auto digits = std::abs (juce::roundToInt (step * std::pow (10.0, 7)));
    int decimals = 7;

    for (; decimals > 0 && digits % 10 == 0; --decimals)
        digits /= 10;

    return decimals;
}

/** The default as hosts are told it (LV2's lv2:default, a CLAP choice's default_value): the
    default the processor runs, as its value text shows it (as many decimals as the step has).
    JUCE snaps filterReso's declared 0.707 to its 0.01 step in float arithmetic, 0.71000004;
    its text, and what hosts are told, is 0.71. */
inline float hostDefault (const ParameterInfo& info)
{
    const juce::NormalisableRange<float> range (info.minimum, info.maximum, info.step, info.skew);
    const auto scale = std::pow (10.0, decimalsOf (info.step));
    return (float) (std::round ((double) range.snapToLegalValue (info.defaultValue) * scale) / scale);
}

/** A host's plain value as the processor may take it: nothing for a value that is not finite
    (the parameter keeps its value), otherwise clamped to the range, a choice rounded to the
    nearest index and a toggle switched at one half. */
inline std::optional<float> sanitisePlain (const ParameterInfo& info, float value) noexcept
{
    if (!std::isfinite (value))
        return std::nullopt;

    const auto clamped = juce::jlimit (info.minimum, info.maximum, value);

    switch (info.kind)
    {
        case Kind::choice:
            return std::round (clamped);
        case Kind::toggle:
            return clamped >= 0.5f ? 1.0f : 0.0f;
        case Kind::continuous:
            break;
    }

    return clamped;
}
} // namespace nebrisk::params
