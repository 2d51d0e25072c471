#pragma once

/** The parameter IDs: the names hosts, saved states and every tool address the parameters by.
    Anything that names a parameter takes it from here; everything else about a parameter (its
    name, range, default, choices) is its row in ParameterTable.h. */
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
} // namespace nebrisk::params
