#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What a command line asks nebrisk-render to do; parsing checks syntax only, the values are
    checked against the processor before the render reads any audio. */
struct RenderOptions
{
    struct Setting
    {
        juce::String id;
        juce::String value;
    };

    /** A setting that takes effect at one sample of the render, as a host's automation event does. */
    struct TimedSetting
    {
        juce::int64 sample;
        Setting setting;
    };

    struct PatternRow
    {
        juce::String row;
        juce::String cells;
    };

    juce::File input;
    juce::File output;
    std::optional<juce::File> stateFile;
    std::optional<juce::String> presetName;
    bool listPresets = false;
    std::vector<Setting> settings;
    std::vector<TimedSetting> timedSettings; // in the order given
    std::vector<PatternRow> patternRows;
    std::optional<double> bpm;
    int blockSize = 512;
    std::optional<juce::int64> seed;
    double tailSeconds = 0.0;
    bool showHelp = false;
    bool showVersion = false;

    /** Fills the options from the arguments (without the program name); returns an error
        message, or an empty string when they parse. */
    juce::String parse (const juce::StringArray& args);

    static juce::String usage();
};
