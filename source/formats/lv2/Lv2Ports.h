#pragma once

#include "params/ParameterTable.h"

#include <cstdint>

/** The LV2 plug-in's ports, by index. The first nine are where JUCE's LV2 client had them, so
    that sessions saved with it keep their connections; the parameters follow as control inputs,
    in the parameter table's order, each named by its parameter ID as its symbol. A new parameter
    is appended to the table, so that its port comes last and no saved connection moves. The
    Turtle writer and the wrapper both read this. */
namespace nebrisk::lv2
{
inline constexpr const char* pluginUri = "https://nebrisk.example/plugins/tessit";
inline constexpr const char* uiUri = "https://nebrisk.example/plugins/tessit:UI";
/** The state keys: JUCE's client kept the whole state block under the first, as JUCE base-64
    text; its presets named a program under the second. */
inline constexpr const char* stateKey = "https://nebrisk.example/plugins/tessit:StateString";
inline constexpr const char* programKey = "https://nebrisk.example/plugins/tessit:Program";

enum Port : std::uint32_t
{
    audioIn1 = 0,
    audioIn2 = 1,
    audioOut1 = 2,
    audioOut2 = 3,
    eventsIn = 4,
    eventsOut = 5,
    latency = 6,
    freeWheeling = 7,
    enabled = 8,
    firstParameter = 9
};

inline constexpr std::uint32_t numPorts = firstParameter + (std::uint32_t) params::numParameters;

/** The parameter table's index of a port, or -1 for a port that is no parameter. */
constexpr int parameterIndexOf (std::uint32_t port) noexcept
{
    return port >= firstParameter && port < numPorts ? (int) (port - firstParameter) : -1;
}

/** What the atom ports' buffers must hold at least (as JUCE's client asked). */
inline constexpr int atomBufferMinimum = 8840;
} // namespace nebrisk::lv2
