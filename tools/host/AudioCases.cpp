#include "BatteryCases.h"
#include "BatteryRig.h"

#include "params/ParameterIds.h"

#include <thread>

namespace nebrisk::host
{
CaseResult audioAtRate (Check& check, Rig& rig, double rate, bool quick)
{
    Settings settings;
    settings.params = {{params::glitchOn, 1.0f}, {params::drive, 80.0f}, {params::mode, (float) ((int) rate % 4)}};
    settings.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
    check.expect (rig.apply (settings), "settings not applied");

    SampleFaults faults;
    const std::vector<int> sizes =
        quick ? std::vector<int>{64, 512, 4096} : std::vector<int> (blockSizes.begin(), blockSizes.end());

    for (auto size : sizes)
    {
        rig.prepare (rate, size);
        rig.processNoiseBlocks (blocksPerPair, size, 0.8f, faults);
    }

    rig.prepare (rate, 8192);

    for (int b = 0; b < blocksPerPair; ++b)
        rig.processNoise (rig.random.nextInt (8192), 0.8f, faults);

    const auto calls = (int) (sizes.size() + 1) * blocksPerPair;
    check.faultsFree (faults, "output");
    return check.done (juce::String (sizes.size()) + " sizes and random sizes, " + juce::String (calls) + " blocks");
}

namespace
{
/** Blocks of noise of the given sizes after preparing for one size. */
CaseResult blocksOfSizes (Check& check, Rig& rig, int preparedSize, const std::vector<int>& sizes,
                          const juce::String& summary)
{
    rig.prepare (48000.0, preparedSize);
    SampleFaults faults;

    for (auto size : sizes)
        rig.processNoise (size, 0.5f, faults);

    check.faultsFree (faults, "output");
    return check.done (summary);
}
} // namespace

CaseResult zeroLengthBlocks (Check& check, Rig& rig)
{
    return blocksOfSizes (check, rig, 512, {0, 512, 0, 0, 256, 0, 512}, "zero-length blocks between normal ones");
}

CaseResult oversizedBlock (PluginAccess& access, juce::int64 seed)
{
    const juce::String name ("a block twice the prepared size");

    if (access.formatName() == "VST3")
    {
        // The VST3 contract bounds blocks at maxSamplesPerBlock, and JUCE's wrapper copies the
        // input into a scratch buffer of that size before the processor runs: a longer block
        // overflows it whatever the processor does.
        Check check (name);
        check.result.skipped = true;
        return check.done ("not sent to a VST3: JUCE's wrapper overflows its scratch buffer past "
                           "maxSamplesPerBlock; run on the LV2 and the linked processor");
    }

    const auto summary = access.boundsBlockLength() ? "outside the format's bounded block length, survived"
                                                    : "blocks of 512 after preparing for 256";
    auto result = onNewInstance (name, access, seed, blocksOfSizes, 256, std::vector<int>{256, 512, 512, 256}, summary);
    // Past the bound a wrapper may grow its buffers: only surviving is asked of the plug-in.
    result.judgeAudioThread = !access.boundsBlockLength();
    return result;
}

CaseResult rateChangeWithoutRelease (Check& check, Rig& rig)
{
    SampleFaults faults;

    for (auto [rate, size] : std::initializer_list<std::pair<double, int>>{
             {44100.0, 512}, {96000.0, 1024}, {22050.0, 64}, {192000.0, 4096}, {48000.0, 480}})
    {
        rig.prepare (rate, size);
        rig.processNoiseBlocks (blocksPerPair, size, 0.5f, faults);
    }

    check.faultsFree (faults, "output");
    return check.done ("44.1, 96, 22.05, 192 and 48 kHz back to back");
}

CaseResult silenceAfterNoise (Check& check, Rig& rig, int mode)
{
    Settings settings;
    settings.params = {
        {params::glitchOn, 1.0f}, {params::drive, 100.0f}, {params::mode, (float) mode}, {params::filterReso, 10.0f}};
    settings.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
    check.expect (rig.apply (settings), "settings not applied");

    constexpr int blockSize = 512;
    rig.prepare (48000.0, blockSize);
    SampleFaults noiseFaults, silenceFaults;
    rig.processNoiseBlocks (2 * 48000 / blockSize, blockSize, 1.0f, noiseFaults);

    juce::AudioBuffer<float> silence (rig.numChannels, blockSize);

    for (int b = 0; b < 60 * 48000 / blockSize; ++b)
    {
        silence.clear();
        rig.process (silence, silenceFaults);
    }

    check.faultsFree (noiseFaults, "during the noise");
    check.faultsFree (silenceFaults, "during the silence");
    return check.done ("clean");
}

CaseResult recoveryFromPoison (PluginAccess& access, juce::int64 seed, const Poison& poison)
{
    Check check (juce::String ("finite again one block after ") + poison.name);

    struct Setup
    {
        const char* name;
        Settings settings;
    };

    const std::vector<Setup> setups{
        {"HARD CLIP, glitch off", {{{params::mode, 0.0f}}, std::nullopt}},
        {"BITCRUSH, glitch off", {{{params::mode, 2.0f}, {params::drive, 100.0f}}, std::nullopt}},
        {"FOLDBACK, every glitch row",
         {{{params::mode, 3.0f}, {params::glitchOn, 1.0f}}, wholeRowPattern ({0, 1, 2, 3, 4})}},
    };

    constexpr int blockSize = 512;
    juce::StringArray clean;

    for (const auto& setup : setups)
    {
        Rig rig (access, seed);

        if (!check.expect (rig.ok(), "no instance"))
            return check.done();

        check.expect (rig.apply (setup.settings), "settings not applied");
        rig.prepare (48000.0, blockSize);
        SampleFaults ignored;
        rig.processNoiseBlocks (20, blockSize, 0.5f, ignored);

        juce::AudioBuffer<float> bad (rig.numChannels, blockSize);
        rig.fillNoise (bad, 0.5f);

        for (int ch = 0; ch < bad.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (poison.wholeBlock || i == blockSize / 2)
                    bad.setSample (ch, i, poison.value);

        rig.process (bad, ignored);

        // The first block of finite input may still carry the fault out; none after it may,
        // through a whole pass of the capture ring.
        SampleFaults first, later;
        int lastBadBlock = -1;
        rig.processNoise (blockSize, 0.5f, first);

        for (int b = 0; b < 4 * 48000 / blockSize; ++b)
        {
            SampleFaults blockFaults;
            rig.processNoise (blockSize, 0.5f, blockFaults);

            if (blockFaults.nans + blockFaults.infs > 0)
                lastBadBlock = b + 1;

            later.nans += blockFaults.nans;
            later.infs += blockFaults.infs;
            later.subnormals += blockFaults.subnormals;
        }

        if (check.expect (!later.any(),
                          juce::String (setup.name) + ": " + later.describe() + " after the first finite block" +
                              (lastBadBlock >= 0 ? ", still at block " + juce::String (lastBadBlock) : juce::String())))
            clean.add (setup.name);
    }

    return check.done ("recovered in " + clean.joinIntoString (", "));
}

CaseResult automationSubBlocks (Check& check, Rig& rig)
{
    Settings settings;
    settings.pattern = wholeRowPattern ({0, 2, 4});
    check.expect (rig.apply (settings), "settings not applied");
    rig.prepare (48000.0, 512);
    SampleFaults faults;

    for (int b = 0; b < 3000; ++b)
    {
        rig.randomiseParameters();
        rig.processNoise (32, 0.5f, faults);
    }

    check.faultsFree (faults, "output");
    return check.done ("3000 sub-blocks");
}

CaseResult parameterThreadSafety (Check& check, Rig& rig, juce::int64 seed)
{
    rig.prepare (48000.0, 32);
    const auto params = rig.parameters();
    SampleFaults faults;
    std::atomic<bool> audioDone{false};

    std::thread audio (
        [&]
        {
            juce::Random random (seed + 1);
            juce::AudioBuffer<float> buffer (rig.numChannels, 32);
            juce::MidiBuffer midi;

            for (int b = 0; b < 500; ++b)
            {
                params[(size_t) random.nextInt ((int) params.size())]->setValue (random.nextFloat());
                nebrisk::fillNoise (buffer, random, 0.5f);
                runBlock (*rig.processor, buffer, midi);
                midi.clear();
                faults.add (buffer, rig.numChannels);
            }

            audioDone = true;
        });

    juce::Random random (seed + 2);

    for (int i = 0; i < 500; ++i)
    {
        params[(size_t) random.nextInt ((int) params.size())]->setValueNotifyingHost (random.nextFloat());

        if (i % 50 == 0)
            pumpMessages (1);
    }

    for (int waited = 0; !audioDone && waited < 30000; waited += 10)
        pumpMessages (10);

    check.expect (audioDone.load(), "the audio thread did not finish 500 blocks within 30 s");
    audio.join();
    check.faultsFree (faults, "output");
    return check.done ("500 sets against 500 blocks of 32 samples");
}

CaseResult transportJumps (Check& check, Rig& rig)
{
    Settings settings;
    settings.params = {{params::glitchOn, 1.0f}};
    Pattern pattern{};
    pattern[0][2] = 4;
    pattern[1][0] = 2;
    pattern[2][9] = 3;
    pattern[3][6] = 5;
    pattern[4][12] = 4;
    settings.pattern = pattern;
    check.expect (rig.apply (settings), "settings not applied");

    rig.prepare (48000.0, 512);
    SampleFaults faults;
    auto& ph = rig.playHead;
    auto run = [&] (int blocks) { rig.processNoiseBlocks (blocks, 512, 0.5f, faults); };

    ph.info = {};
    run (20); // stopped, no tempo
    ph.play (120.0, 0.0);
    run (20);
    ph.info.setIsPlaying (false);
    run (10); // stop
    ph.play (120.0, 16.0);
    run (10); // start elsewhere
    ph.play (120.0, 2.0);
    run (10); // jump back
    ph.play (120.0, 400.5);
    run (10); // jump forward
    ph.play (120.0, -1.5);
    run (10); // pre-roll

    for (auto bpm : {20.0, 999.0, 60.0, 0.0, -10.0})
    {
        ph.play (bpm, 8.0);
        run (10);
    }

    ph.play (140.0, 4.0);
    ph.info.setBpm (juce::nullopt);
    run (10); // playing without a tempo
    ph.info.setPpqPosition (juce::nullopt);
    run (10); // playing without a position
    ph.info.setBpm (90.0);
    ph.info.setIsPlaying (false);
    run (10); // a tempo while stopped
    ph.answers = false;
    run (10); // a play head that returns no position
    rig.processor->setPlayHead (nullptr);
    run (10); // no play head
    rig.processor->setPlayHead (&ph);
    ph.answers = true;
    ph.play (999.0, 1.0e7);
    run (10); // far into the song

    check.faultsFree (faults, "output");
    return check.done ("stop, start, jumps back and forth, 20 to 999 BPM, no tempo, no position");
}
} // namespace nebrisk::host
