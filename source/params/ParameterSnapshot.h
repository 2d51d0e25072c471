#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace nebrisk::params
{
/** The plain values one block runs with, each finite and inside its parameter's range. */
struct Snapshot
{
    float drive, mix, output, mode, filterCutoff, filterReso, filterType, glitchOn, glitchChaos;
};

/** Reads the nine raw parameter values for the audio thread. Both wrappers hand a host's value
    to setValueNotifyingHost, and JUCE's clamping lets NaN through (jlimit only compares): a value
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
    float glitchOn() noexcept { return glitchOnValue.read(); }
    float glitchChaos() noexcept { return glitchChaosValue.read(); }

    /** What the next block runs with for the parameter `id`, without moving anything on: the raw
        value clamped to the range when finite, otherwise the last good value. A save writes
        this, so a host's NaN is never stored. Nothing for an ID that is not one of the nine. */
    juce::Optional<float> runningValue (const juce::String& id) const noexcept;

private:
    class Value
    {
    public:
        Value (juce::AudioProcessorValueTreeState&, const char* id);
        float read() noexcept;
        float running() const noexcept;

        const char* const id;

    private:
        std::atomic<float>* raw;
        float lowest, highest;
        std::atomic<float> lastGood; // written by the audio thread, read by a save
    };

    const Value* find (const juce::String& id) const noexcept;

    Value driveValue, mixValue, outputValue, modeValue, cutoffValue, resoValue, filterTypeValue, glitchOnValue,
        glitchChaosValue;
};
} // namespace nebrisk::params
