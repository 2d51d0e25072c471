#pragma once

#include <juce_core/juce_core.h>

/** The nine parameter IDs and the two choice lists: the names hosts, saved states and every
    tool address the parameters by. Anything that names a parameter takes it from here. */
namespace nebrisk::params
{
inline constexpr const char* drive = "drive";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* mode = "mode";
inline constexpr const char* filterCutoff = "filterCutoff";
inline constexpr const char* filterReso = "filterReso";
inline constexpr const char* filterType = "filterType";
inline constexpr const char* glitchOn = "glitchOn";
inline constexpr const char* glitchChaos = "glitchChaos";

/** In the order hosts list them. */
inline constexpr const char* all[] = {drive,      mix,        output,   mode,       filterCutoff,
                                      filterReso, filterType, glitchOn, glitchChaos};

inline juce::StringArray modeChoices()
{
    return {"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"};
}

inline juce::StringArray filterTypeChoices()
{
    return {"LOWPASS", "HIGHPASS", "BANDPASS"};
}
} // namespace nebrisk::params
