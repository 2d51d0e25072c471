/*
 * Converts between the parameter table and CLAP's view of it: IDs to indices, info records, values
 * and display text in both directions. Continuous parameters cross as JUCE's normalised 0..1 and
 * discrete ones as plain whole numbers, so each conversion first branches on the row's kind.
 */
#include "ClapParams.h"
#include "formats/common/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nebrisk::clap
{
// This is a linear search over the table. An unknown ID gives -1, and so does CLAP_INVALID_ID,
// which the static check keeps out of the table.
int indexOfId (clap_id id) noexcept
{
    for (int i = 0; i < params::numParameters; ++i)
        if (parameterIds[i] == id)
            return i;

    return -1;
}

std::uint32_t flagsOf (const params::ParameterInfo& info) noexcept
{
    switch (info.kind)
    {
        case params::Kind::choice:
            return CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        case params::Kind::toggle:
            return CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
        case params::Kind::continuous:
            break;
    }

    return CLAP_PARAM_IS_AUTOMATABLE;
}

void describe (int index, const juce::RangedAudioParameter& param, clap_param_info& out) noexcept
{
    const auto& info = params::parameterTable[index];
    out = {};
    out.id = parameterIds[index];
    out.flags = flagsOf (info);
    out.cookie = nullptr;
    // snprintf cuts a long name to the buffer and always ends it with a null.
    std::snprintf (out.name, sizeof (out.name), "%s", info.name);
    out.module[0] = '\0';

    if (info.kind == params::Kind::continuous)
    {
        out.min_value = 0.0;
        out.max_value = 1.0;
        // JUCE's default value is already normalised, which matches the 0..1 range given above.
        out.default_value = param.getDefaultValue();
    }
    else
    {
        out.min_value = info.minimum;
        out.max_value = info.maximum;
        out.default_value = params::hostDefault (info);
    }
}

std::optional<float> plainFromClap (int index, const juce::RangedAudioParameter& param, double value) noexcept
{
    if (!std::isfinite (value))
        return std::nullopt;

    const auto& info = params::parameterTable[index];
    const auto plain = info.kind == params::Kind::continuous
                           ? param.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, value))
                           : (float) value;
    return params::sanitisePlain (info, plain);
}

double clapFromPlain (int index, const juce::RangedAudioParameter& param, float plain) noexcept
{
    if (params::parameterTable[index].kind == params::Kind::continuous)
        return param.convertTo0to1 (plain);

    // Discrete values go out as whole numbers: a plain 2.4 becomes 2.0.
    return std::round (plain);
}

juce::String textOf (int index, const juce::RangedAudioParameter& param, double value)
{
    const auto plain = plainFromClap (index, param, value);

    if (!plain)
        return {};

    const auto& info = params::parameterTable[index];

    switch (info.kind)
    {
        case params::Kind::choice:
            return params::choiceLabels (info)[(int) *plain];
        case params::Kind::toggle:
            return *plain > 0.5f ? "On" : "Off";
        case params::Kind::continuous:
            break;
    }

    // Continuous text comes from the parameter itself, followed by the unit after a space, as in
    // -3.0 dB.
    auto text = param.getText (param.convertTo0to1 (*plain), 0);

    if (info.unit != params::Unit::none)
        text << " " << params::unitSymbol (info.unit);

    return text;
}

std::optional<double> valueOfText (int index, const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto& info = params::parameterTable[index];
    auto t = text.trim();

    if (info.kind == params::Kind::choice)
    {
        const auto labels = params::choiceLabels (info);

        for (int i = 0; i < labels.size(); ++i)
            if (t.equalsIgnoreCase (labels[i]) || t.replaceCharacter ('_', ' ').equalsIgnoreCase (labels[i]))
                return (double) i;
    }

    if (info.kind == params::Kind::toggle)
    {
        if (t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true"))
            return 1.0;

        if (t.equalsIgnoreCase ("off") || t.equalsIgnoreCase ("false"))
            return 0.0;
    }

    // The unit is cut off before parsing, so -3.0 dB leaves -3.0 and a space, which parseDecimal
    // trims.
    if (info.unit != params::Unit::none && t.endsWithIgnoreCase (params::unitSymbol (info.unit)))
        t = t.dropLastCharacters ((int) std::strlen (params::unitSymbol (info.unit)));

    const auto number = formats::parseDecimal (t);

    if (!number || (float) *number < info.minimum || (float) *number > info.maximum)
        return std::nullopt;

    // Discrete parameters take whole numbers only: 1.5 is refused rather than rounded.
    if (info.kind != params::Kind::continuous && *number != std::floor (*number))
        return std::nullopt;

    return clapFromPlain (index, param, (float) *number);
}
} // namespace nebrisk::clap
