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

    It remembers the last good values, so it belongs to the audio thread alone. */
class SnapshotReader
{
public:
    explicit SnapshotReader (juce::AudioProcessorValueTreeState&);

    /** Every value at once, for one block. */
    Snapshot read() noexcept;

    /** One value between snapshots: the glitch rows read these as they run. */
    float glitchOn() noexcept { return glitchOnValue.read(); }
    float glitchChaos() noexcept { return glitchChaosValue.read(); }

private:
    class Value
    {
    public:
        Value (juce::AudioProcessorValueTreeState&, const char* id);
        float read() noexcept;

    private:
        std::atomic<float>* raw;
        float lowest, highest, lastGood;
    };

    Value driveValue, mixValue, outputValue, modeValue, cutoffValue, resoValue, filterTypeValue, glitchOnValue,
        glitchChaosValue;
};
} // namespace nebrisk::params
