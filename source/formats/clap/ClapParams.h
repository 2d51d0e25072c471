#pragma once

#include "Abi.h"
#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>
#include <utility>

/** The parameters as CLAP hosts know them. Their IDs are frozen: each is the unsigned 32-bit
    juce::String::hashCode() of its parameter ID, as the earlier CLAP build gave them, so that
    automation recorded with it still finds its parameter (the test keeps the list). Continuous
    values travel as JUCE's normalised 0..1, choices and the switch as their index. */
namespace nebrisk::clap
{
/** juce::String::hashCode() of an ASCII text, unsigned: 31 times the hash so far plus each
    character, from 0 (juce_String.cpp, HashGenerator). The table holds IDs to ASCII. */
constexpr clap_id hashedId (const char* id) noexcept
{
    std::uint32_t hash = 0;

    for (; *id != 0; ++id)
        hash = 31u * hash + (std::uint32_t) (unsigned char) *id;

    return hash;
}

namespace detail
{
template <typename Rows>
struct HashedIds;

template <std::size_t... Row>
struct HashedIds<std::index_sequence<Row...>>
{
    static constexpr clap_id ids[] = {hashedId (params::parameterTable[Row].id)...};
};

constexpr bool idsAreDistinct (const clap_id (&ids)[params::numParameters]) noexcept
{
    for (int i = 0; i < params::numParameters; ++i)
        for (int j = 0; j <= i; ++j)
            if (ids[i] == CLAP_INVALID_ID || (j < i && ids[i] == ids[j]))
                return false;

    return true;
}
} // namespace detail

/** The CLAP ID of each row of the parameter table, by the row's index. */
inline constexpr const auto& parameterIds =
    detail::HashedIds<std::make_index_sequence<(std::size_t) params::numParameters>>::ids;

static_assert (detail::idsAreDistinct (parameterIds),
               "two parameter IDs hash to one CLAP ID, or one to CLAP_INVALID_ID: rename one");

/** The table index of a CLAP parameter ID, or -1. */
int indexOfId (clap_id) noexcept;

std::uint32_t flagsOf (const params::ParameterInfo&) noexcept;

/** Fills a host's info record for parameter `index`. */
void describe (int index, const juce::RangedAudioParameter&, clap_param_info&) noexcept;

/** A host's value as the plain value the processor takes, or nothing for NaN and infinities. */
std::optional<float> plainFromClap (int index, const juce::RangedAudioParameter&, double value) noexcept;

/** The host's value for a plain value. */
double clapFromPlain (int index, const juce::RangedAudioParameter&, float plain) noexcept;

/** The display text of a host's value, with its unit: "72.5 %", "-3.0 dB", "SOFT CLIP", "On". */
juce::String textOf (int index, const juce::RangedAudioParameter&, double value);

/** Reads what textOf writes, and plain numbers: a number in range with its unit or none, a
    choice's name or index, on/off. Anything else (trailing text, out of range) is refused. */
std::optional<double> valueOfText (int index, const juce::RangedAudioParameter&, const juce::String& text);
} // namespace nebrisk::clap
