// nebrisk-host-reference: renders the identical-output probe on the directly linked processor,
// so that nebrisk-host can compare a loaded bundle with it sample for sample.
#include "LinkedAccess.h"

#include <iostream>

int main (int argc, char** argv)
{
    // argv[1] is read only when present; otherwise the empty command fails the usage test below.
    const juce::String command = argc >= 2 ? argv[1] : "";

    // Exactly "--out FILE" or "--battery" is accepted; anything else, including extra arguments,
    // exits with status 2.
    if (!((argc == 3 && command == "--out") || (argc == 2 && command == "--battery")))
    {
        std::cerr << "usage: nebrisk-host-reference --out FILE   writes the probe, interleaved float32 stereo\n"
                     "       nebrisk-host-reference --battery    runs the audio cases on the linked processor\n";
        return 2;
    }

    // Declared before access, so JUCE stays initialised until the linked processor is destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    nebrisk::host::LinkedAccess access;

    if (command == "--battery")
    {
        nebrisk::host::BatteryOptions options;
        options.audioOnly = true;
        int passed = 0, failed = 0;
        options.onResult = [&] (const nebrisk::host::CaseResult& result)
        {
            // Skipped cases count in neither tally, so a run with every case skipped still exits
            // 0.
            if (!result.skipped)
                (result.passed ? passed : failed)++;
            std::cout << (result.skipped ? "SKIP  " : (result.passed ? "PASS  " : "FAIL  ")) << result.name << ": "
                      << result.detail << std::endl;
        };
        nebrisk::host::runBattery (access, options);
        std::cout << passed << " passed, " << failed << " failed" << std::endl;
        return failed == 0 ? 0 : 1;
    }

    juce::String error;
    const auto samples = nebrisk::host::renderProbe (access, error);

    if (error.isNotEmpty())
    {
        std::cerr << "nebrisk-host-reference: " << error << "\n";
        return 1;
    }

    // A relative FILE resolves against the working directory.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    // Raw floats in host byte order with no header: N floats are N / 2 stereo frames.
    if (!out.replaceWithData (samples.data(), samples.size() * sizeof (float)))
    {
        std::cerr << "nebrisk-host-reference: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
