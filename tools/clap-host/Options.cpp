/*
 * Parses the host's command line. Each argument is checked against the option table: `operandsOf`
 * says how many words follow it, and `takeSetting` folds the options that shape later renders and
 * state streams into a `RenderSettings` and a `StreamMode`. Those two objects carry over to every
 * later action until they are changed again. The numeric operands go through one of two checks:
 * `parsePositive` for a finite number above zero, or `parseCount` for a plain digit string. A bad
 * operand makes `takeSetting` return false, and it never throws.
 */
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace nebrisk::claphost
{
// The usage text: one line per action, describing its operands and their defaults, plus the exit
// codes.
const char* const usage =
    "usage: nebrisk-clap-host PLUGIN.clap ACTION...\n"
    "Runs the actions in order on the plug-in's one instance:\n"
    "  --describe               print the descriptor, audio ports and parameters (with their IDs)\n"
    "  --check-texts            every parameter's text round trip, garbage refused, tiny buffers\n"
    "  --set NAME=TEXT          set a parameter (its name as the plug-in shows it) from its text\n"
    "  --set-at SAMPLE NAME=TEXT  the same as an event at that sample of the next render\n"
    "  --bpm BPM                tempo of the renders that follow (default 120)\n"
    "  --block N                block size of the renders that follow (default 512)\n"
    "  --no-transport           renders that follow have no transport (a free-running host)\n"
    "  --mid-block-transport    the transport as events at each block's start and middle\n"
    "  --in-place               one buffer for input and output\n"
    "  --events-every N         an event every N samples that sets the first parameter to its value\n"
    "  --second-thread          process on a thread of its own\n"
    "  --mono                   renders select the mono port configuration and play a mono file\n"
    "  --fewer-channels         renders pass one channel in and out of the stereo ports (a mono file)\n"
    "  --reset-first            renders reset the plug-in before the first block, on the audio thread\n"
    "  --render IN.wav OUT.wav  play IN from beat 0; OUT is 32-bit float\n"
    "  --stream-chunk N         state streams move at most N bytes a call (default 1000)\n"
    "  --stream-fail-after N    state streams fail once N bytes have moved (never: they do not)\n"
    "  --save-state FILE        write the plug-in's state\n"
    "  --load-state FILE        load a state; prints whether the plug-in took it\n"
    "  --endless-state          load from a stream that never ends; prints whether it was taken\n"
    "  --reload                 destroy the plug-in, unload the module and load it again\n"
    "  --drivers WHAT           reload as a host that runs the editor's loop by timers, fds, both or none\n"
    "                           (timer-support, posix-fd-support; default both)\n"
    "  --editor SCALE           open the editor at SCALE in a window of ours and check it\n"
    "  --editor-gestures        the same at 100 %, then click RESET and drag the Drive knob (XTest) and\n"
    "                           print the gesture and value events the plug-in sends back\n"
    "The plug-in calling a [main-thread] host function off the main thread or from the audio thread, or\n"
    "saying (log severity host-misbehaving) that this host broke CLAP's rules, fails the run.\n"
    "Exit 0 when every action worked (a refused state counts as worked), 1 on a failure, 2 on bad usage.\n";

// Only two options take two operands, and the twelve flags listed here take none. Every other
// argument, known or not, counts as taking one. So an unknown word such as "--frob" consumes the
// word after it.
size_t operandsOf (const std::string& a)
{
    // Example: "--render" gives 2, "--mono" gives 0, and "--bpm" gives 1 by falling through.
    return a == "--render" || a == "--set-at" ? 2u
           : (a == "--describe" || a == "--check-texts" || a == "--reload" || a == "--no-transport" ||
              a == "--editor-gestures" || a == "--mid-block-transport" || a == "--in-place" || a == "--second-thread" ||
              a == "--endless-state" || a == "--mono" || a == "--fewer-channels" || a == "--reset-first")
               ? 0u
               : 1u;
}

// Accepts a number only when it is finite, above zero and made of the whole text. For example,
// "12x", "inf", "nan", "0" and "-3" are all refused.
bool parsePositive (const std::string& text, double& value)
{
    char* end = nullptr;
    // strtod skips leading white space, so " 5" is read as 5.
    value = std::strtod (text.c_str(), &end);
    // If end has not moved, nothing was read. If *end is not the terminator, there were characters
    // after the number.
    return end != text.c_str() && *end == '\0' && std::isfinite (value) && value > 0.0;
}

// Accepts only decimal digits, so there is no sign, no space and no fraction. It has no upper
// bound beyond the digit count.
bool parseCount (const std::string& text, int64_t& value)
{
    // Digits only, few enough for int64_t: anything else is a usage error, never an exception.
    if (text.empty() || text.size() > 18 ||
        !std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c) != 0; }))
        return false;

    // At most 18 digits stay below 9.22e18, the int64_t maximum, so stoll can neither overflow nor
    // throw here. The empty and non-digit cases are refused above.
    value = std::stoll (text);
    return true;
}

// Only a recognised option with a valid operand returns true and moves i past its operand. The
// check looks at args[i + 1] directly, so an option that takes an operand must have one after it.
bool takeSetting (const std::vector<std::string>& args, size_t& i, RenderSettings& settings, StreamMode& stream)
{
    const auto& a = args[i];
    double number = 0.0;

    // A bad tempo makes the whole condition false, so "--bpm" falls through to the final else and
    // returns false.
    if (a == "--bpm" && parsePositive (args[i + 1], settings.bpm))
        ++i;
    else if (a == "--block" && parsePositive (args[i + 1], number) && number == std::floor (number))
    {
        // The block size must be a whole number: "512.5" fails the floor test, while "512" and
        // "512.0" are both accepted.
        settings.blockSize = (int) number;
        ++i;
    }
    else if (a == "--events-every" && parsePositive (args[i + 1], number))
    {
        // A fractional operand is truncated here, so "2.7" becomes an event every 2 samples.
        settings.eventsEvery = (int) number;
        ++i;
    }
    else if (a == "--no-transport")
        settings.transport = false;
    else if (a == "--mid-block-transport")
        settings.midBlockTransport = true;
    else if (a == "--in-place")
        settings.inPlace = true;
    else if (a == "--second-thread")
        settings.secondThread = true;
    else if (a == "--mono")
        settings.mono = true;
    else if (a == "--fewer-channels")
        settings.fewerChannels = true;
    else if (a == "--reset-first")
        settings.resetFirst = true;
    else if (a == "--stream-chunk" && parsePositive (args[i + 1], number))
    {
        stream.chunk = (uint64_t) number;
        ++i;
    }
    else if (a == "--stream-fail-after" && args[i + 1] == "never")
    {
        // "never" must be tested before parseCount, which would refuse it. A value of -1 turns off
        // failsAt.
        stream.failAfter = -1;
        ++i;
    }
    else if (a == "--stream-fail-after" && parseCount (args[i + 1], stream.failAfter))
        ++i;
    else
        return false;

    // Reached only after some branch took the argument, with i already moved past any operand.
    return true;
}
} // namespace nebrisk::claphost
