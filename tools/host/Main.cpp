// nebrisk-host: loads a built VST3 or LV2 bundle through JUCE's own plug-in hosting and either
// puts it through the validation battery or times it against other plug-ins.
#include "Bench.h"
#include "HostedAccess.h"
#include "Inspect.h"
#include "PresetCheck.h"

#if JUCE_WINDOWS
#include "WindowsEditor.h"
#else
#include "WindowManagerAtoms.h"
#endif

#include <iostream>

#if NEBRISK_AUDIO_THREAD_GUARD
#include "AudioThreadGuard.h"
#endif

namespace
{
// Printed for -h and --help, and after every usage error; the editor command appears only in
// Windows builds.
const char* const usage =
    "usage: nebrisk-host validate BUNDLE [--seed N] [--reference PATH] [--no-editor] [--audio-only]\n"
    "                                [--case TEXT] [--foreign] [--no-audio-thread-check]\n"
    "       nebrisk-host bench BUNDLE_OR_LV2_URI... [--seconds S] [--rounds N]\n"
    "       nebrisk-host presets VST3_BUNDLE VSTPRESET_FOLDER STATE_FOLDER [--render PATH --input WAV]\n"
    "       nebrisk-host params BUNDLE\n"
    "       nebrisk-host render BUNDLE INPUT.wav OUTPUT.wav [--state FILE] [--set ID=VALUE]... [--block N]\n"
    "                           [--bpm N] [--save-state FILE]\n"
#if JUCE_WINDOWS
    "       nebrisk-host editor BUNDLE OUT_PREFIX\n"
#endif
    "\n"
    "validate  runs the battery on a .vst3 or .lv2 bundle; one line per case, then 'N passed, N failed';\n"
    "          exit 1 on any failure, 2 on bad usage or a bundle that does not load.\n"
    "          --reference names the renderer of the directly linked processor (nebrisk-host-reference;\n"
    "          default $NEBRISK_HOST_REFERENCE, then ../libexec/nebrisk-tessit/, then this program's folder);\n"
    "          --audio-only runs only the cases that process audio; --case only those whose name holds TEXT;\n"
    "          --foreign judges another plug-in than Nebrisk Tessit by the rules every plug-in keeps, without\n"
    "          our own promises (editor size and scale, accepted layouts). Every case fails when the audio\n"
    "          thread allocates, frees or waits inside processBlock, in the bundle's code or its wrapper's,\n"
    "          unless --no-audio-thread-check.\n"
    "bench     times each plug-in (bundle path or LV2 URI) at 48 kHz, blocks of 64 and 512; each figure is\n"
    "          the best of N rounds (default 5) that take every plug-in in turn, S seconds of audio each (10).\n"
    "presets   loads each factory .vstpreset into the VST3 through JUCE's VST3 hosting; its saved state must\n"
    "          equal the preset's STATE_FOLDER/SLUG.state and, where no effect draws random numbers, its\n"
    "          audio for the stereo WAV input must equal nebrisk-render --preset's; exit 1 on a mismatch.\n"
    "params    lists the parameters as the host sees them: index, the format's ID, name, default and its text.\n"
    "render    plays a stereo WAV file through the plug-in (from a saved state, with plain values set by ID in\n"
    "          its state) as nebrisk-render does, into a 32-bit float WAV file; --save-state writes the state.\n"
#if JUCE_WINDOWS
    "editor    opens the editor, changes Drive and forces a repaint; the screen under the editor is captured\n"
    "          before and after (OUT_PREFIX-1.bmp, OUT_PREFIX-2.bmp); exit 1 if the editor shows nothing or\n"
    "          the repaint does not show the change.\n"
#endif
    "\n"
    "  -h, --help   show this help\n"
    "  --version    print the version\n";

/** $NEBRISK_HOST_REFERENCE, then where the Debian package puts the helper (libexec/nebrisk-tessit
    beside bin), then beside this program (where the build writes it). No build path is compiled
    in: an installed copy must never reach into the tree it was built in. */
juce::File defaultReference()
{
    // A value from the environment is resolved against the working directory, so a relative path
    // works and an absolute one stays as given.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("NEBRISK_HOST_REFERENCE", {});

    if (fromEnvironment.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (fromEnvironment);

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // For a program at /usr/bin/nebrisk-host this is
    // /usr/libexec/nebrisk-tessit/nebrisk-host-reference.
    const auto installed =
        program.getParentDirectory().getSiblingFile ("libexec/nebrisk-tessit/nebrisk-host-reference");

    if (installed.existsAsFile())
        return installed;

    // Returned even when missing: validate only uses the reference if it exists as a file.
    return program.getSiblingFile ("nebrisk-host-reference");
}

// Parses the options into BatteryOptions, opens the bundle, installs the reference renderer and
// the audio-thread counting where the build allows, and prints each result as it arrives. Exit 0
// when nothing failed, 1 on any failure, 2 on bad usage, an unloadable bundle or a case filter
// that matches no case.
int validate (const juce::StringArray& args)
{
    juce::String bundle;
    nebrisk::host::BatteryOptions options;
    auto reference = defaultReference();
    auto countAudioThread = true;

    for (int i = 0; i < args.size(); ++i)
    {
        // An option takes its value only if one follows; a trailing "--seed" starts with "--" and
        // so falls through to the unexpected-argument error.
        if (args[i] == "--seed" && i + 1 < args.size())
            options.seed = args[++i].getLargeIntValue();
        else if (args[i] == "--reference" && i + 1 < args.size())
            reference = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--no-editor")
            options.withEditor = false;
        else if (args[i] == "--audio-only")
            options.audioOnly = true;
        else if (args[i] == "--case" && i + 1 < args.size())
            options.onlyCases = args[++i];
        else if (args[i] == "--foreign")
            options.ownPlugin = false;
        else if (args[i] == "--no-audio-thread-check")
            countAudioThread = false;
        else if (bundle.isEmpty() && !args[i].startsWith ("--"))
            bundle = args[i];
        else
        {
            std::cerr << "nebrisk-host: unexpected argument " << args[i] << "\n" << usage;
            return 2;
        }
    }

    if (bundle.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }

    juce::String error;
    auto access = nebrisk::host::HostedAccess::open (bundle, error);

    if (access == nullptr)
    {
        std::cerr << "nebrisk-host: " << error << "\n";
        return 2;
    }

    if (reference.existsAsFile())
    {
        // Runs the helper with --out and gives it up to 120000 ms; it counts as done only if it
        // has exited, and exited with code 0.
        options.renderReference = [reference] (const juce::File& out)
        {
            juce::ChildProcess child;

            if (!child.start (juce::StringArray{reference.getFullPathName(), "--out", out.getFullPathName()}))
                return false;

            child.waitForProcessToFinish (120000);
            return !child.isRunning() && child.getExitCode() == 0;
        };
    }

    std::cout << "validating " << access->getDescription().name << " (" << access->formatName() << ") from " << bundle
              << ", seed " << options.seed << "\n";

    // Counted unless --no-audio-thread-check: the planted faults' test judges each case's own
    // check there, whatever the format's wrapper does on the audio thread.
    bool printedOffender = false;
#if NEBRISK_AUDIO_THREAD_GUARD
    if (countAudioThread)
    {
        // Every case counts what the bundle's code does on the audio thread inside processBlock (not
        // what JUCE's hosting in this program does). Allocations and waits fail the case. Locks are
        // only reported: JUCE's VST3 and LV2 wrappers lock the processor's callback lock around each
        // block and a parameter's listener lock for each change they pass on. Our own code takes
        // none: the real-time safety test holds the directly linked processor to zero.
        nebrisk::rt::countOnlyLoadedCode (true);
        // The battery calls these hooks around each processBlock, so only what happens inside a
        // block is counted.
        nebrisk::host::audioCallbackHooks = {&nebrisk::rt::enterAudioCallback, &nebrisk::rt::exitAudioCallback};
        // Only allocations and waits make a case faulty; locks are counted but not judged. The
        // first faulty call of the run prints the offending call's origin once, and the counts are
        // reset each time so the next call sees only what came after.
        options.takeAudioThreadFaults = [&printedOffender]() -> juce::String
        {
            const auto counts = nebrisk::rt::counts();
            const auto faulty = counts.allocations() + counts.waits > 0;

            if (faulty && !printedOffender)
            {
                std::cout << "the audio thread's first forbidden call (" << nebrisk::rt::describe (counts) << " in "
                          << counts.callbacks << " blocks) came from:" << std::endl;
                nebrisk::rt::printFirstOffender();
                printedOffender = true;
            }

            nebrisk::rt::resetCounts();
            return faulty ? juce::String (nebrisk::rt::describe (counts)) + " in " + juce::String (counts.callbacks) +
                                " blocks"
                          : juce::String();
        };
    }
#elif JUCE_WINDOWS
    juce::ignoreUnused (countAudioThread, printedOffender);
    std::cout << "(Windows: the audio thread's allocations, locks and waits are not counted, and the editor is "
                 "not put under host scale factors)\n";
    // Windows builds skip the editor scale checks.
    options.withEditorScale = false;
#else
    juce::ignoreUnused (countAudioThread, printedOffender);
    std::cout << "(a sanitizer build: the audio thread's allocations, locks and waits are not counted, and "
                 "the editor is not put under host scale factors: JUCE 7.0.5's XEmbedComponent then reads "
                 "freed memory in this program)\n";
    options.withEditorScale = false;
#endif

    int passed = 0, failed = 0;
    // Skipped cases are printed but counted neither as passed nor as failed.
    options.onResult = [&] (const nebrisk::host::CaseResult& result)
    {
        const char* tag = result.skipped ? "SKIP  " : (result.passed ? "PASS  " : "FAIL  ");

        if (!result.skipped)
            (result.passed ? passed : failed)++;

        std::cout << tag << result.name << ": " << result.detail << std::endl;
    };

    const juce::String identicalCase ("output bit-identical to the directly linked processor");

    // The bit-identical case needs the reference; when it would run (not audio-only, and its name
    // holds the --case text) but no renderer exists, it is failed here, before the battery runs.
    if (options.renderReference == nullptr && !options.audioOnly && identicalCase.contains (options.onlyCases))
    {
        ++failed;
        std::cout << "FAIL  " << identicalCase << ": no reference renderer at " << reference.getFullPathName()
                  << std::endl;
    }

    const auto results = nebrisk::host::runBattery (*access, options);

    // No result at all means --case matched nothing; that is bad usage, exit 2, even if a failure
    // was counted above.
    if (results.empty())
    {
        std::cerr << "nebrisk-host: no case of the battery is named like \"" << options.onlyCases << "\"\n";
        return 2;
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}

// Everything that is not --seconds or --rounds with a value is taken as a plug-in, so a mistyped
// option becomes a plug-in name. Values are clamped: --rounds 0 gives 1, --seconds 0 gives 0.1.
int bench (const juce::StringArray& args)
{
    juce::StringArray plugins;
    double seconds = 10.0;
    int rounds = 5;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = std::max (0.1, args[++i].getDoubleValue());
        else if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = std::max (1, args[++i].getIntValue());
        else
            plugins.add (args[i]);
    }

    if (plugins.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }

    return nebrisk::host::runBench (plugins, seconds, rounds);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // With no arguments the help is printed and the exit is 2; with -h or --help it is 0.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return args.isEmpty() ? 2 : 0;
    }

    if (args[0] == "--version")
    {
        std::cout << "nebrisk-host " << NEBRISK_VERSION << "\n";
        return 0;
    }

    const auto command = args[0];
    args.remove (0);
#if !JUCE_WINDOWS
    nebrisk::internWindowManagerAtoms();
#endif
    // Lives until main returns, so every command runs with JUCE's GUI and message manager set up.
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (command == "validate")
        return validate (args);

    if (command == "bench")
        return bench (args);

    if (command == "presets")
        return nebrisk::host::checkVst3Presets (args);

    if (command == "params")
        return nebrisk::host::listParameters (args);

    if (command == "render")
        return nebrisk::host::renderThroughBundle (args);

#if JUCE_WINDOWS
    if (command == "editor")
        return nebrisk::host::checkEditorOnWindows (args);
#endif

    std::cerr << "nebrisk-host: unknown command " << command << "\n" << usage;
    return 2;
}
