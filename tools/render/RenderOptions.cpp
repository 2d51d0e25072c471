/*
 * Turns the renderer's command line into RenderOptions fields and holds its help text. parse walks
 * the arguments once. Help and version return at once, --list-presets is a flag, and every other
 * "--" option takes the next argument as its value and checks it there. Anything else is
 * positional. The --state/--preset conflict and the count of positional arguments are checked only
 * after the loop, so an error from a bad option is reported first.
 */
#include "RenderOptions.h"

#include "formats/common/DecimalText.h"

#include <cmath>

namespace
{
// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Both halves are trimmed and
// must be non-empty.
bool splitPair (const juce::String& text, juce::String& key, juce::String& value)
{
    if (!text.containsChar ('='))
        return false;

    key = text.upToFirstOccurrenceOf ("=", false, false).trim();
    value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    return key.isNotEmpty() && value.isNotEmpty();
}
} // namespace

juce::String RenderOptions::parse (const juce::StringArray& args)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Help stops parsing: arguments after it go unchecked, but an error in an earlier one has
        // already been returned.
        if (arg == "-h" || arg == "--help")
        {
            showHelp = true;
            return {};
        }

        if (arg == "--version")
        {
            showVersion = true;
            return {};
        }

        if (arg == "--list-presets")
        {
            listPresets = true;
            continue;
        }

        // A single-dash argument other than -h, such as "-v", counts as a positional file name.
        if (!arg.startsWith ("--"))
        {
            positional.add (arg);
            continue;
        }

        // Any option in last place fails here, so an unknown option there is reported as needing a
        // value.
        if (i + 1 >= args.size())
            return arg + " needs a value";

        const auto value = args[++i];

        if (arg == "--state")
        {
            // A repeated --state or --preset replaces the earlier one.
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--preset")
        {
            presetName = value;
        }
        else if (arg == "--set")
        {
            Setting setting;
            if (!splitPair (value, setting.id, setting.value))
                return "--set takes ID=VALUE, not '" + value + "'";
            // Settings keep their command-line order. The id and value themselves are not checked
            // in this function.
            settings.push_back (setting);
        }
        else if (arg == "--set-at")
        {
            TimedSetting timed;
            const auto sample = nebrisk::formats::parseDecimal (value.upToFirstOccurrenceOf (":", false, false));
            // For "48000:drive=50", sample is 48000, id is "drive" and value is "50". A missing
            // colon, a negative or fractional sample, or a bad pair after the colon is refused,
            // all before the cast.
            if (!value.containsChar (':') || !sample || *sample < 0.0 || *sample != std::floor (*sample) ||
                *sample > 9.0e15 ||
                !splitPair (value.fromFirstOccurrenceOf (":", false, false), timed.setting.id, timed.setting.value))
                return "--set-at takes SAMPLE:ID=VALUE, not '" + value + "'";
            timed.sample = (juce::int64) *sample;
            timedSettings.push_back (timed);
        }
        else if (arg == "--pattern")
        {
            PatternRow row;
            if (!splitPair (value, row.row, row.cells))
                return "--pattern takes ROW=HEX16, not '" + value + "'";
            // The row and its cells are stored as text; they are not checked in this function.
            patternRows.push_back (row);
        }
        else if (arg == "--bpm")
        {
            const auto number = nebrisk::formats::parseDecimal (value);
            // Both ends are allowed, so 1 and 999 pass, and fractional tempos are accepted.
            if (!number || *number < 1.0 || *number > 999.0)
                return "--bpm takes a tempo from 1 to 999, not '" + value + "'";
            bpm = *number;
        }
        else if (arg == "--block")
        {
            const auto number = nebrisk::formats::parseDecimal (value);
            if (!number || *number < 1.0 || *number > 65536.0 || *number != std::floor (*number))
                return "--block takes a whole number of samples from 1 to 65536, not '" + value + "'";
            blockSize = (int) *number;
        }
        else if (arg == "--seed")
        {
            const auto number = nebrisk::formats::parseDecimal (value);
            // Unlike the sample count, a seed may be negative.
            if (!number || *number != std::floor (*number) || std::abs (*number) > 9.0e15)
                return "--seed takes a whole number, not '" + value + "'";
            seed = (juce::int64) *number;
        }
        else if (arg == "--tail")
        {
            const auto number = nebrisk::formats::parseDecimal (value);
            // The tail may be fractional, for example 0.25 seconds.
            if (!number || *number < 0.0 || *number > 3600.0)
                return "--tail takes seconds from 0 to 3600, not '" + value + "'";
            tailSeconds = *number;
        }
        else
        {
            return "unknown option " + arg;
        }
    }

    // This is checked after the loop, so the order of the two options does not matter.
    if (stateFile && presetName)
        return "--state and --preset both give a starting state; use one";

    // Listing needs no files and leaves input and output unset.
    if (listPresets)
        return positional.isEmpty() ? juce::String() : "--list-presets takes no files";

    if (positional.size() != 2)
        return "expected an input file and an output file (see --help)";

    // Relative paths resolve against the working directory, as --state does.
    input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return {};
}

juce::String RenderOptions::usage()
{
    return R"(usage: nebrisk-render [options] INPUT OUTPUT
       nebrisk-render --list-presets

Renders INPUT (a mono or stereo WAV or AIFF file) through Nebrisk Tessit offline, at the
file's own sample rate, and writes OUTPUT (.wav as 32-bit float, .aif/.aiff as 24-bit).

Options:
  --state FILE       start from a saved state (as the app's "Save current state..." writes it)
  --preset NAME      start from a factory preset, by its name or file name (letter case, spaces
                     and dashes aside), for example "Tape-Stop Drops" or tape-stop-drops
  --list-presets     print the factory presets (file name, name, description) and exit
  --set ID=VALUE     set a parameter to a plain value; repeatable. IDs and ranges:
                       drive 0..100, mix 0..100, output -24..6 (dB), mode 0..3 or its name
                       (HARD CLIP, SOFT CLIP, BITCRUSH, FOLDBACK), filterCutoff 20..20000 (Hz),
                       filterReso 0.1..10, filterType 0..2 or LOWPASS/HIGHPASS/BANDPASS,
                       glitchOn 0/1 (or off/on), glitchChaos 0..100
  --set-at SAMPLE:ID=VALUE
                     the same as --set, from that sample of the output on (the block is split
                     there, as a host's automation event at that sample splits it); repeatable
  --pattern ROW=HEX16
                     set one glitch row; ROW is 0..4 or STUTTER, TAPE STOP, CRUSH, REVERSE,
                     GATE (TAPE_STOP also works); HEX16 is 16 hex digits, one per step, a digit
                     n starting a block of n steps (g = 16); repeatable
  --bpm N            play as a host at N beats per minute from quarter note 0 (the sequencer
                     follows it); without it the sequencer runs its own clock at 120
  --block N          block size in samples (default 512)
  --seed N           seed the glitch effects' random choices, for repeatable renders
  --tail SECONDS     render this much silence after the input (default 0)
  -h, --help         show this help
  --version          print the version

Settings apply in this order: --state or --preset, then --set and --pattern.

Every argument, --set-at's too, is checked before any audio is read. OUTPUT is written under a
temporary name in its folder and replaces OUTPUT only once the render succeeded: a failed render
leaves no partial file, and an earlier OUTPUT as it was.

Factory presets are saved states (NAME.state, listed in index.tsv) looked for in the first of
these folders that holds an index.tsv: each folder of $NEBRISK_PRESET_PATH (separated by ':'),
<this program's folder>/../share/nebrisk-tessit/presets (an installed package), and
~/.local/share/nebrisk-tessit/presets (where `make install` puts them). In a build tree, set
NEBRISK_PRESET_PATH=BUILD/presets/state.
Exit status: 0 on success, 1 when a file cannot be read or written, 2 for bad arguments.
)";
}
