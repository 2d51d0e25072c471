#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <utility>

namespace nebrisk::params
{
/** The plain values one block runs with, each finite and inside its parameter's range. */
struct Snapshot
{
    float drive, mix, output, mode, filterCutoff, filterReso, filterType, glitchOn, glitchChaos;
};

/** Each Snapshot field and its parameter, in the table's order: field i holds row i. */
struct SnapshotField
{
    float Snapshot::*field;
    const char* id;
};

inline constexpr SnapshotField snapshotFields[] = {
    {&Snapshot::drive, drive},
    {&Snapshot::mix, mix},
    {&Snapshot::output, output},
    {&Snapshot::mode, mode},
    {&Snapshot::filterCutoff, filterCutoff},
    {&Snapshot::filterReso, filterReso},
    {&Snapshot::filterType, filterType},
    {&Snapshot::glitchOn, glitchOn},
    {&Snapshot::glitchChaos, glitchChaos},
};

namespace detail
{
constexpr bool snapshotFollowsTable() noexcept
{
    if ((int) std::size (snapshotFields) != numParameters ||
        sizeof (Snapshot) != std::size (snapshotFields) * sizeof (float))
        return false;

    for (int i = 0; i < numParameters; ++i)
        if (!sameText (snapshotFields[i].id, parameterTable[i].id))
            return false;

    return true;
}
} // namespace detail

static_assert (detail::snapshotFollowsTable(), "a Snapshot field per table row, listed in snapshotFields in its order");

/** Reads the raw parameter values for the audio thread. Both wrappers hand a host's value to
    setValueNotifyingHost, and JUCE's clamping lets NaN through (jlimit only compares): a value
    that is not finite reads as the parameter's last good value, or its default before there was
    one, and a finite value out of range is clamped. A good value reads exactly as it is.

    It remembers the last good values; reading moves them on, so `read`, `glitchOn` and
    `glitchChaos` belong to the audio thread alone. `runningValue` may be asked from any thread. */
class SnapshotReader
{
public:
    explicit SnapshotReader (juce::AudioProcessorValueTreeState&);

    /** Every value at once, for one block. */
    Snapshot read() noexcept;

    /** One value between snapshots: the glitch rows read these as they run. */
    float glitchOn() noexcept { return values[glitchOnIndex].read(); }
    float glitchChaos() noexcept { return values[glitchChaosIndex].read(); }

    /** What the next block runs with for the parameter `id`, without moving anything on: the raw
        value clamped to the range when finite, otherwise the last good value. A save writes
        this, so a host's NaN is never stored. Nothing for an ID that is not in the table. */
    juce::Optional<float> runningValue (const juce::String& id) const noexcept;

private:
    class Value
    {
    public:
        Value (juce::AudioProcessorValueTreeState&, const char* id);
        float read() noexcept;
        float running() const noexcept;

    private:
        std::atomic<float>* raw;
        float lowest, highest;
        std::atomic<float> lastGood; // written by the audio thread, read by a save
    };

    using Values = std::array<Value, (size_t) numParameters>;

    template <std::size_t... Index>
    static Values makeValues (juce::AudioProcessorValueTreeState& state, std::index_sequence<Index...>)
    {
        return {{Value (state, parameterTable[Index].id)...}};
    }

    static constexpr auto glitchOnIndex = (size_t) indexOf (params::glitchOn);
    static constexpr auto glitchChaosIndex = (size_t) indexOf (params::glitchChaos);

    Values values;
};
} // namespace nebrisk::params
