/*
 * Battery cases that check the plug-in's state survives saving and restoring, and one that checks
 * its output matches the directly linked processor. Each state case drives a Rig: it prepares it,
 * randomises parameters and processes noise, then reports through Check, whose expect returns
 * whether its condition held. The first two cases run on one thread. The background-thread and
 * random-order cases restore states while an AudioThread processes blocks and the message loop is
 * pumped. Parameter values are compared through decodeParams of the plug-in's own block, allowing
 * up to half of each parameter's step.
 */
#include "BatteryCases.h"
#include "BatteryRig.h"

#include <cstring>
#include <thread>

namespace nebrisk::host
{
CaseResult stateRoundTrip (Check& check, Rig& rig)
{
    rig.prepare (48000.0, 256);
    SampleFaults faults;

    // A non-default state to come back to, with a pattern.
    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);
    Settings settings;
    // The pattern sets rows 1 and 3, but after the restore only row1 is compared, against row 1 of
    // a pattern built from {1} alone.
    settings.pattern = wholeRowPattern ({1, 3});
    check.expect (rig.apply (settings), "pattern not applied");
    rig.processNoise (256, 0.5f, faults);

    juce::MemoryBlock saved;
    rig.processor->getStateInformation (saved);
    const auto savedParams = decodeParams (rig.access.getPluginState (*rig.processor));
    // The plug-in's own block must carry exactly 9 parameters, the count the summary below
    // reports.
    check.expect (savedParams.size() == 9, juce::String ((int) savedParams.size()) + " parameters in the state");

    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);
    const auto randomParams = decodeParams (rig.access.getPluginState (*rig.processor));
    // If randomising left every value as saved, the restore below would prove nothing, so this
    // guards the test itself.
    check.expect (randomParams != savedParams, "randomising changed no parameter");

    // The restore takes the whole getStateInformation block, but the values are read back through
    // getPluginState, the plug-in's own block.
    rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    rig.processNoise (256, 0.5f, faults);
    const auto restored = rig.access.getPluginState (*rig.processor);
    const auto restoredParams = decodeParams (restored);

    for (const auto& [id, value] : savedParams)
    {
        const auto it = restoredParams.find (id);

        if (check.expect (it != restoredParams.end(), id + " missing after the restore"))
            check.expect (std::abs (it->second - value) <= stepOf (id) * 0.5f + 1.0e-6f,
                          id + " restored as " + juce::String (it->second) + ", saved " + juce::String (value));
    }

    // getXmlFromBinary returns null when the block is not JUCE's binary XML, which the else branch
    // reports.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (restored.getData(), (int) restored.getSize()))
    {
        const auto* grid = xml->getChildByName ("GlitchGrid");
        check.expect (grid != nullptr && grid->getStringAttribute ("row1") == rowText (wholeRowPattern ({1})[1]),
                      "pattern not restored");
    }
    else
    {
        check.expect (false, "the restored state does not decode");
    }

    check.faultsFree (faults, "output");
    return check.done ("9 parameters and the pattern restored");
}

CaseResult stateByteIdentical (Check& check, Rig& rig)
{
    rig.prepare (48000.0, 256);
    SampleFaults faults;
    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);

    juce::MemoryBlock first, second, third;
    rig.processor->getStateInformation (first);
    rig.processor->setStateInformation (first.getData(), (int) first.getSize());
    rig.processNoise (256, 0.5f, faults);
    rig.processor->getStateInformation (second);
    rig.processor->setStateInformation (second.getData(), (int) second.getSize());
    rig.processNoise (256, 0.5f, faults);
    rig.processor->getStateInformation (third);

    // Only the second and third blocks must match: both are saved right after a restore, whereas
    // the first is saved from values set by randomising.
    check.expect (second == third, "the second and third blocks differ (" + juce::String ((int) second.getSize()) +
                                       " and " + juce::String ((int) third.getSize()) + " bytes)");
    check.expect (rig.access.getPluginState (*rig.processor).getSize() > 9, "the plug-in's own block is empty");
    return check.done (juce::String ((int) second.getSize()) + " bytes, identical");
}

CaseResult stateFromBackgroundThread (Check& check, Rig& rig)
{
    // Three states to cycle through, the last one the expected result.
    std::vector<juce::MemoryBlock> states;

    // Each pass leaves the processor holding the state it just saved, so expectedParams below
    // reads the values of states[2].
    for (int i = 0; i < 3; ++i)
    {
        rig.randomiseParameters();
        rig.prepare (48000.0, 256);
        SampleFaults ignored;
        rig.processNoise (256, 0.5f, ignored);
        states.emplace_back();
        rig.processor->getStateInformation (states.back());
    }

    const auto expectedParams = decodeParams (rig.access.getPluginState (*rig.processor));
    ScopedEditorWindow window (*rig.processor);
    check.expect (window.ok(), "no editor");

    AudioThread audio (rig, 256);
    audio.startThread();
    std::atomic<bool> done{false};

    std::thread setter (
        [&]
        {
            // The restores cycle 0, 1, 2, and the last one (i = 29, 29 % 3 = 2) is states[2],
            // whose values expectedParams holds.
            for (int i = 0; i < 30; ++i)
            {
                const auto& state = states[(size_t) (i % 3)];
                rig.processor->setStateInformation (state.getData(), (int) state.getSize());
            }

            done = true;
        });

    // The message thread keeps dispatching while the setter runs, so the open editor's
    // asynchronous work proceeds. The wait is up to 60000 ms, in 20 ms pumps.
    for (int waited = 0; !done && waited < 60000; waited += 20)
        pumpMessages (20);

    check.expect (done.load(), "the background thread did not finish within 60 s");
    // join blocks until the setter ends even after a timeout; the timeout has already been
    // recorded as a failure.
    setter.join();
    // Another 200 ms of messages lets work queued by the last restore run before the values are
    // read.
    pumpMessages (200);
    audio.stopThread (10000);

    const auto finalParams = decodeParams (rig.access.getPluginState (*rig.processor));

    for (const auto& [id, value] : expectedParams)
    {
        const auto it = finalParams.find (id);
        check.expect (it != finalParams.end() && std::abs (it->second - value) <= stepOf (id) * 0.5f + 1.0e-6f,
                      id + " not at the last state's value");
    }

    check.faultsFree (audio.faults, "audio");
    return check.done ("30 restores, " + juce::String (audio.blocks.load()) + " blocks, editor open");
}

CaseResult stateInRandomOrder (Check& check, Rig& rig, juce::int64 seed)
{
    constexpr int numStates = 4;
    constexpr int operations = 80;
    std::vector<juce::MemoryBlock> states;
    std::vector<std::map<juce::String, float>> values;
    rig.prepare (48000.0, 256);

    for (int i = 0; i < numStates; ++i)
    {
        rig.randomiseParameters();
        SampleFaults ignored;
        rig.processNoise (256, 0.5f, ignored);
        states.emplace_back();
        rig.processor->getStateInformation (states.back());
        values.push_back (decodeParams (rig.access.getPluginState (*rig.processor)));
    }

    AudioThread audio (rig, 256);
    audio.startThread();
    // The sequence depends only on the seed, so a failing seed replays the same saves and
    // restores.
    juce::Random random (seed + 3);
    // current starts at the last state because the setup loop leaves the processor holding it.
    int current = numStates - 1, saves = 0, restores = 0;

    // The loop stops at the first failed check, so one mismatch yields one message instead of
    // dozens.
    for (int op = 0; op < operations && check.result.passed; ++op)
    {
        if (random.nextBool())
        {
            current = random.nextInt (numStates);
            rig.processor->setStateInformation (states[(size_t) current].getData(),
                                                (int) states[(size_t) current].getSize());
            ++restores;
        }
        else
        {
            // A "save" reads the plug-in's own block and compares it with the values recorded for
            // the state restored most recently.
            const auto saved = decodeParams (rig.access.getPluginState (*rig.processor));
            ++saves;

            for (const auto& [id, value] : values[(size_t) current])
            {
                const auto it = saved.find (id);
                check.expect (it != saved.end() && std::abs (it->second - value) <= stepOf (id) * 0.5f + 1.0e-6f,
                              "save " + juce::String (saves) + " after restoring state " + juce::String (current) +
                                  ": " + id + " is " +
                                  (it != saved.end() ? juce::String (it->second) : juce::String ("missing")) +
                                  ", restored " + juce::String (value));
            }
        }

        pumpMessages (2);
    }

    audio.stopThread (10000);
    // Without any processed block, the faults check below would pass vacuously.
    check.expect (audio.blocks.load() > 0, "the audio thread processed no block");
    check.faultsFree (audio.faults, "audio");
    return check.done (juce::String (restores) + " restores and " + juce::String (saves) + " saves of " +
                       juce::String (numStates) + " states, " + juce::String (audio.blocks.load()) + " blocks");
}

CaseResult identicalOutput (PluginAccess& access, const BatteryOptions& options)
{
    Check check ("output bit-identical to the directly linked processor");

    if (!check.expect (options.renderReference != nullptr, "no reference renderer"))
        return check.done();

    juce::String error;
    const auto ours = renderProbe (access, error);

    if (!check.expect (error.isEmpty(), error))
        return check.done();

    // The temporary file is deleted when it goes out of scope, after the reference has been read.
    juce::TemporaryFile file (".f32");

    if (!check.expect (options.renderReference (file.getFile()), "the reference renderer failed"))
        return check.done();

    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    const auto* reference = static_cast<const float*> (data.getData());
    // Integer division drops trailing bytes that do not make a whole float.
    const auto count = data.getSize() / sizeof (float);

    if (!check.expect (count == ours.size(),
                       juce::String ((int) ours.size()) + " samples against " + juce::String ((int) count)))
        return check.done();

    for (size_t i = 0; i < count; ++i)
    {
        // memcmp compares bit patterns, so 0.0 against -0.0 counts as a difference and identical
        // NaNs match, unlike ==.
        if (std::memcmp (&reference[i], &ours[i], sizeof (float)) != 0)
        {
            // Samples are interleaved stereo, so index 7 is frame 3, channel 1.
            check.expect (false, "first difference at frame " + juce::String ((int) (i / 2)) + " channel " +
                                     juce::String ((int) (i % 2)) + ": " + juce::String (ours[i], 9) + " against " +
                                     juce::String (reference[i], 9));
            break;
        }
    }

    return check.done (juce::String ((int) (count / 2)) + " frames identical");
}
} // namespace nebrisk::host
