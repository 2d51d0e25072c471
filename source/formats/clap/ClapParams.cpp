#include "ClapParams.h"
#include "formats/common/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nebrisk::clap
{
namespace
{
const char* unitText (formats::Unit unit) noexcept
{
    switch (unit)
    {
        case formats::Unit::percent:
            return "%";
        case formats::Unit::decibels:
            return "dB";
        case formats::Unit::hertz:
            return "Hz";
        case formats::Unit::none:
            break;
    }

    return "";
}
} // namespace

int indexOfId (clap_id id) noexcept
{
    for (int i = 0; i < formats::numParameters; ++i)
        if (parameterIds[i] == id)
            return i;

    return -1;
}

std::uint32_t flagsOf (const formats::ParameterInfo& info) noexcept
{
    switch (info.kind)
    {
        case formats::Kind::choice:
            return CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        case formats::Kind::toggle:
            return CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
        case formats::Kind::continuous:
            break;
    }

    return CLAP_PARAM_IS_AUTOMATABLE;
}

void describe (int index, const juce::RangedAudioParameter& param, clap_param_info& out) noexcept
{
    const auto& info = formats::parameterTable[index];
    out = {};
    out.id = parameterIds[index];
    out.flags = flagsOf (info);
    out.cookie = nullptr;
    std::snprintf (out.name, sizeof (out.name), "%s", info.name);
    out.module[0] = '\0';

    if (info.kind == formats::Kind::continuous)
    {
        out.min_value = 0.0;
        out.max_value = 1.0;
        out.default_value = param.getDefaultValue();
    }
    else
    {
        out.min_value = info.minimum;
        out.max_value = info.maximum;
        out.default_value = info.defaultValue;
    }
}

std::optional<float> plainFromClap (int index, const juce::RangedAudioParameter& param, double value) noexcept
{
    if (!std::isfinite (value))
        return std::nullopt;

    const auto& info = formats::parameterTable[index];
    const auto plain = info.kind == formats::Kind::continuous
                           ? param.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, value))
                           : (float) value;
    return formats::sanitisePlain (info, plain);
}

double clapFromPlain (int index, const juce::RangedAudioParameter& param, float plain) noexcept
{
    if (formats::parameterTable[index].kind == formats::Kind::continuous)
        return param.convertTo0to1 (plain);

    return std::round (plain);
}

juce::String textOf (int index, const juce::RangedAudioParameter& param, double value)
{
    const auto plain = plainFromClap (index, param, value);

    if (!plain)
        return {};

    const auto& info = formats::parameterTable[index];

    switch (info.kind)
    {
        case formats::Kind::choice:
            return formats::choiceLabels (info)[(int) *plain];
        case formats::Kind::toggle:
            return *plain > 0.5f ? "On" : "Off";
        case formats::Kind::continuous:
            break;
    }

    auto text = param.getText (param.convertTo0to1 (*plain), 0);

    if (info.unit != formats::Unit::none)
        text << " " << unitText (info.unit);

    return text;
}

std::optional<double> valueOfText (int index, const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto& info = formats::parameterTable[index];
    auto t = text.trim();

    if (info.kind == formats::Kind::choice)
    {
        const auto labels = formats::choiceLabels (info);

        for (int i = 0; i < labels.size(); ++i)
            if (t.equalsIgnoreCase (labels[i]) || t.replaceCharacter ('_', ' ').equalsIgnoreCase (labels[i]))
                return (double) i;
    }

    if (info.kind == formats::Kind::toggle)
    {
        if (t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true"))
            return 1.0;

        if (t.equalsIgnoreCase ("off") || t.equalsIgnoreCase ("false"))
            return 0.0;
    }

    if (info.unit != formats::Unit::none && t.endsWithIgnoreCase (unitText (info.unit)))
        t = t.dropLastCharacters ((int) std::strlen (unitText (info.unit)));

    const auto number = formats::parseDecimal (t);

    if (!number || (float) *number < info.minimum || (float) *number > info.maximum)
        return std::nullopt;

    if (info.kind != formats::Kind::continuous && *number != std::floor (*number))
        return std::nullopt;

    return clapFromPlain (index, param, (float) *number);
}
} // namespace nebrisk::clap
