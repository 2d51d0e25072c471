#pragma once

#include "Abi.h"
#include "formats/common/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The nine parameters as CLAP hosts know them, frozen: the IDs are the unsigned 32-bit
    juce::String::hashCode() of each parameter ID, as the earlier CLAP build gave them, so that
    automation recorded with it still finds its parameter. Continuous values travel as JUCE's
    normalised 0..1, choices and the switch as their index. */
namespace nebrisk::clap
{
inline constexpr clap_id parameterIds[formats::numParameters] = {
    95852938u,   // drive
    108124u,     // mix
    3289454849u, // output
    3357091u,    // mode
    1676421509u, // filterCutoff
    2741837671u, // filterReso
    2741916370u, // filterType
    3598196212u, // glitchOn
    58413899u,   // glitchChaos
};

/** The table index of a CLAP parameter ID, or -1. */
int indexOfId (clap_id) noexcept;

std::uint32_t flagsOf (const formats::ParameterInfo&) noexcept;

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
