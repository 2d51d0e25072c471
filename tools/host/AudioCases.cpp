/*
 * Cases for a plug-in's audio path. They cover sample rates and block sizes, zero-length, odd and
 * oversized blocks, rate changes without release, and long silence after loud noise. Others cover
 * recovery from poisoned input, hostile parameter values, near-overflow input, sub-block
 * automation, parameter sets from a second thread, transport jumps and bypass. Most cases apply
 * Settings to a Rig, prepare it, feed it noise or crafted buffers, and gather SampleFaults that
 * check.faultsFree turns into failures, while check.done returns the CaseResult with a summary.
 * Cases that need fresh or paired instances take a PluginAccess and build their own Rig objects.
 */
#include "BatteryCases.h"
#include "BatteryRig.h"

#include "params/ParameterIds.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace nebrisk::host
{
// Each block size (three of them when quick) runs at the given rate after its own prepare; then
// blocks of random length 0 to 8191 follow a prepare for 8192, so no block exceeds the prepared
// size.
CaseResult audioAtRate (Check& check, Rig& rig, double rate, bool quick)
{
    Settings settings;
    // The mode is (int) rate % 4: 22050 gives mode 2, while 44100 and 48000 give mode 0.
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

    // One pass of blocksPerPair blocks per size plus the random pass: with quick's three sizes, 4
    // * blocksPerPair blocks.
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
    // Prepared once at 48 kHz; the sizes then run back to back with no further prepare, so any
    // above preparedSize reach the processor as they are.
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
    // Zero-length blocks between full ones, none longer than the prepared 512.
    return blocksOfSizes (check, rig, 512, {0, 512, 0, 0, 256, 0, 512}, "zero-length blocks between normal ones");
}

CaseResult oddBlockSizes (Check& check, Rig& rig)
{
    return blocksOfSizes (check, rig, 512, {1, 3, 7, 17, 127, 255, 333, 511, 509, 1, 499},
                          "odd sizes from 1 to 511 after preparing for 512");
}

// On formats other than VST3, blocksOfSizes runs through onNewInstance with 256 as the prepared
// size and blocks of up to 512.
CaseResult oversizedBlock (PluginAccess& access, juce::int64 seed)
{
    const juce::String name ("a block twice the prepared size");

    if (access.formatName() == "VST3")
    {
        // The VST3 contract bounds blocks at maxSamplesPerBlock, and JUCE's wrapper copies the
        // input into a scratch buffer of that size before the processor runs: a longer block
        // overflows it whatever the processor does.
        Check check (name);
        // A skipped result, counted neither as a pass nor as a failure.
        check.result.skipped = true;
        return check.done ("not sent to a VST3: JUCE's wrapper overflows its scratch buffer past "
                           "maxSamplesPerBlock; run on the LV2 and the linked processor");
    }

    return onNewInstance (name, access, seed, blocksOfSizes, 256, std::vector<int>{256, 512, 512, 256},
                          "blocks of 512 after preparing for 256");
}

CaseResult rateChangeWithoutRelease (Check& check, Rig& rig)
{
    SampleFaults faults;

    // Six prepare calls in a row, each followed by blocksPerPair blocks and no release between
    // them; the last two keep 48 kHz and change only the block size.
    for (auto [rate, size] : std::initializer_list<std::pair<double, int>>{
             {44100.0, 512}, {96000.0, 1024}, {22050.0, 64}, {192000.0, 4096}, {48000.0, 480}, {48000.0, 2048}})
    {
        rig.prepare (rate, size);
        rig.processNoiseBlocks (blocksPerPair, size, 0.5f, faults);
    }

    check.faultsFree (faults, "output");
    return check.done ("44.1, 96, 22.05, 192 and 48 kHz back to back, then 480 to 2048 samples at 48 kHz");
}

// Loud noise and then a long silence, with faults kept apart so anything left in the silent tail
// is reported on its own.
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
    // 2 * 48000 / 512 = 187 blocks, just under two seconds of full-scale noise.
    rig.processNoiseBlocks (2 * 48000 / blockSize, blockSize, 1.0f, noiseFaults);

    juce::AudioBuffer<float> silence (rig.numChannels, blockSize);

    // 60 * 48000 / 512 = 5625 blocks, one minute at 48 kHz.
    for (int b = 0; b < 60 * 48000 / blockSize; ++b)
    {
        // Cleared on every pass because the block is processed in place and would otherwise carry
        // the last output back in.
        silence.clear();
        rig.process (silence, silenceFaults);
    }

    check.faultsFree (noiseFaults, "during the noise");
    check.faultsFree (silenceFaults, "during the silence");
    return check.done ("clean");
}

// A fresh Rig per setup is warmed with 20 blocks and then sent one poisoned block. Every sample
// carries the poison value when poison.wholeBlock is set, else only the middle one. After one
// excused block, four seconds of noise must accumulate none of the faults counted in later.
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

        // Without an instance the case ends with what has been checked so far.
        if (!check.expect (rig.ok(), "no instance"))
            return check.done();

        check.expect (rig.apply (setup.settings), "settings not applied");
        rig.prepare (48000.0, blockSize);
        SampleFaults ignored;
        rig.processNoiseBlocks (20, blockSize, 0.5f, ignored);

        juce::AudioBuffer<float> bad (rig.numChannels, blockSize);
        rig.fillNoise (bad, 0.5f);

        // When only one sample is poisoned it is blockSize / 2 = 256, in every channel.
        for (int ch = 0; ch < bad.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (poison.wholeBlock || i == blockSize / 2)
                    bad.setSample (ch, i, poison.value);

        rig.process (bad, ignored);

        // The first block of finite input may still carry the fault out; none after it may,
        // through a whole pass of the capture ring.
        SampleFaults first, later;
        // Stays -1 when no later block had a NaN or infinity.
        int lastBadBlock = -1;
        rig.processNoise (blockSize, 0.5f, first);

        // 4 * 48000 / 512 = 375 blocks, four seconds at 48 kHz.
        for (int b = 0; b < 4 * 48000 / blockSize; ++b)
        {
            SampleFaults blockFaults;
            rig.processNoise (blockSize, 0.5f, blockFaults);

            // Numbered from 1 after the excused first block; subnormals alone do not set it.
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

// For each parameter in turn, two instances with the same seed and settings run identical noise.
// Only the subject's parameter goes through the hostile values and back, and after settling the
// two outputs must agree within maxDifference in energy.
CaseResult hostileParameterValues (PluginAccess& access, juce::int64 seed)
{
    Check check ("parameters set to NaN, infinities, huge and negative values, then back");

    // What a broken host or automation lane may send, in the order sent: the NaN first, while
    // the parameter still holds its normal value.
    struct Hostile
    {
        const char* name;
        float value;
    };

    const auto inf = std::numeric_limits<float>::infinity();
    const Hostile hostile[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                               {"+inf", inf},
                               {"-inf", -inf},
                               {"1e30", 1.0e30f},
                               {"-1e30", -1.0e30f},
                               {"-1", -1.0f}};

    // TAPE STOP starts again on every step and draws no random numbers, so two instances fed the
    // same input play the same, and one step after the values return nothing of them is left.
    Settings settings;
    settings.params = {{params::glitchOn, 1.0f},
                       {params::drive, 60.0f},
                       {params::mix, 80.0f},
                       {params::filterCutoff, 3000.0f},
                       {params::glitchChaos, 30.0f}};
    // Pattern{} zeroes every row; only row 1 is filled, with 1 in every step.
    Pattern pattern{};
    pattern[1].fill (1);
    settings.pattern = pattern;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int stepSamples = 6000; // at the battery's 120 BPM
    constexpr int blocksPerValue = 2;
    // (6000 + 511) / 512 + 1 = 12 + 1 = 13 blocks: one whole step rounded down to blocks, plus
    // one.
    constexpr int settleBlocks = (stepSamples + blockSize - 1) / blockSize + 1;
    constexpr int comparedBlocks = 12;
    // The two outputs may differ by float rounding in the filter's decaying memory, no more.
    constexpr double maxDifference = 1.0e-6; // in energy, relative to the clean instance's

    // A throwaway instance only to count parameters; without one the count is 0 and the case ends
    // below.
    const auto numParams = [&]
    {
        Rig probe (access, seed);
        return probe.ok() ? (int) probe.parameters().size() : 0;
    }();

    if (!check.expect (numParams > 0, "no instance or no parameters"))
        return check.done();

    for (int index = 0; index < numParams; ++index)
    {
        // Two new instances per parameter, so one parameter's hostile values cannot leak into the
        // next one's test.
        Rig subject (access, seed), clean (access, seed);

        if (!check.expect (subject.ok() && clean.ok(), "no instance"))
            return check.done();

        check.expect (subject.apply (settings) && clean.apply (settings), "settings not applied");
        subject.prepare (rate, blockSize);
        clean.prepare (rate, blockSize);

        auto* param = subject.parameters()[(size_t) index];
        const auto name = param->getName (64);

        juce::AudioBuffer<float> input (subject.numChannels, blockSize), subjectOut, cleanOut;
        // Seeded per parameter and shared by runBoth, so both instances get the same input in
        // every block.
        juce::Random noise (seed + index);
        SampleFaults faults, ignored;

        auto runBoth = [&]
        {
            nebrisk::fillNoise (input, noise, 0.5f);
            subjectOut.makeCopyOf (input);
            cleanOut.makeCopyOf (input);
            subject.process (subjectOut, faults);
            clean.process (cleanOut, ignored);
        };

        for (int b = 0; b < 10; ++b)
            runBoth();

        // Read only now: an LV2 host learns the values a restored state set from the plug-in's
        // messages while it runs.
        const auto normal = param->getValue();

        for (const auto& h : hostile)
        {
            // Set without notifying, each value for blocksPerValue blocks, never returning to
            // normal in between.
            param->setValue (h.value);

            for (int b = 0; b < blocksPerValue; ++b)
                runBoth();
        }

        param->setValue (normal);

        for (int b = 0; b < settleBlocks; ++b)
            runBoth();

        // Energies sum over the first two channels at most, across the 12 compared blocks.
        double differenceEnergy = 0.0, cleanEnergy = 0.0;

        for (int b = 0; b < comparedBlocks; ++b)
        {
            runBoth();

            for (int ch = 0; ch < std::min (2, subject.numChannels); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto d = (double) subjectOut.getSample (ch, i) - (double) cleanOut.getSample (ch, i);
                    differenceEnergy += d * d;
                    cleanEnergy += (double) cleanOut.getSample (ch, i) * (double) cleanOut.getSample (ch, i);
                }
        }

        check.faultsFree (faults, name);
        // Zero clean energy fails too, since the ratio could not be judged; the 1e-30 lets a zero
        // difference print as -300 dB rather than minus infinity.
        check.expect (cleanEnergy > 0.0 && differenceEnergy <= maxDifference * cleanEnergy,
                      name +
                          ": one step after the values returned, the output still differs from a clean "
                          "instance's by " +
                          juce::String (10.0 * std::log10 (differenceEnergy / cleanEnergy + 1.0e-30), 1) + " dB");
    }

    // std::size(hostile) is 6.
    return check.done (juce::String (numParams) + " parameters, each through " + juce::String (std::size (hostile)) +
                       " values and back");
}

// Each pattern row on its own, at mix 0, 50 and 100, gets 20 blocks of each of the four inputs.
// Only NaNs and infinities count here, not subnormals, and all failures are gathered into one
// message.
CaseResult hugeInputEveryRow (Check& check, Rig& rig)
{
    // Finite input a float can barely hold: the drive overflows on the wet path, and CRUSH's
    // x * 2^bits on the dry one (mix 0).
    struct Input
    {
        const char* name;
        float first, second; // alternating sample by sample
    };

    const auto top = std::numeric_limits<float>::max();
    const Input inputs[] = {{"constant 1e38", 1.0e38f, 1.0e38f},
                            {"constant -1e38", -1.0e38f, -1.0e38f},
                            {"alternating +-1e38", 1.0e38f, -1.0e38f},
                            {"alternating +-FLT_MAX", top, -top}};
    constexpr int blockSize = 512;
    juce::StringArray faulty;

    for (int row = 0; row < patternRows; ++row)
    {
        for (const auto mix : {0.0f, 50.0f, 100.0f})
        {
            Settings settings;
            settings.params = {{params::glitchOn, 1.0f}, {params::mix, mix}};
            settings.pattern = wholeRowPattern ({row});
            // Settings are applied and the rig prepared again for every row and mix pair.
            check.expect (rig.apply (settings), "settings not applied");
            rig.prepare (48000.0, blockSize);

            for (const auto& in : inputs)
            {
                SampleFaults faults;
                juce::AudioBuffer<float> buffer (rig.numChannels, blockSize);

                for (int b = 0; b < 20; ++b)
                {
                    // Refilled every block, since processing overwrites the buffer in place.
                    for (int ch = 0; ch < rig.numChannels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, i % 2 == 0 ? in.first : in.second);

                    rig.process (buffer, faults);
                }

                if (faults.nans + faults.infs > 0)
                    faulty.add ("row " + juce::String (row) + ", mix " + juce::String (mix) + ", " + in.name + ": " +
                                faults.describe());
            }
        }
    }

    check.expect (faulty.isEmpty(), faulty.joinIntoString ("; "));
    return check.done ("each row, mix 0, 50 and 100, four inputs");
}

// Each of 3000 iterations changes parameters and then runs one sub-block. A quarter of the time
// every parameter is randomised; otherwise one random parameter is set through
// setValueNotifyingHost.
CaseResult automationSubBlocks (Check& check, Rig& rig)
{
    Settings settings;
    settings.pattern = wholeRowPattern ({0, 2, 4});
    check.expect (rig.apply (settings), "settings not applied");
    rig.prepare (48000.0, 512);
    SampleFaults faults;

    // A host's automation splits blocks where points fall: anywhere from 1 to 512 samples, and
    // a point may move one parameter or all of them.
    const auto params = rig.parameters();
    int samples = 0;

    for (int b = 0; b < 3000; ++b)
    {
        if (rig.random.nextInt (4) == 0)
            rig.randomiseParameters();
        else
            params[(size_t) rig.random.nextInt ((int) params.size())]->setValueNotifyingHost (rig.random.nextFloat());

        // A separate draw picks the range: 1 to 512 samples one time in four, otherwise 1 to 64,
        // so short blocks dominate.
        const auto length = rig.random.nextInt (4) == 0 ? 1 + rig.random.nextInt (512) : 1 + rig.random.nextInt (64);
        rig.processNoise (length, 0.5f, faults);
        samples += length;
    }

    check.faultsFree (faults, "output");
    return check.done ("3000 sub-blocks of 1 to 512 samples, " + juce::String (samples) + " samples");
}

// A second thread runs 500 blocks of 32 samples with its own Random, setting a random parameter
// before each block, while this thread makes 500 notifying sets; faults is written only by that
// thread and read here after join.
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

        // Messages are pumped once every 50 sets, so notifications queued while setting get
        // delivered during the race.
        if (i % 50 == 0)
            pumpMessages (1);
    }

    // The message thread keeps pumping while it waits, in steps of 10, up to 30000, rather than
    // blocking at once on join.
    for (int waited = 0; !audioDone && waited < 30000; waited += 10)
        pumpMessages (10);

    check.expect (audioDone.load(), "the audio thread did not finish 500 blocks within 30 s");
    audio.join();
    check.faultsFree (faults, "output");
    return check.done ("500 sets against 500 blocks of 32 samples");
}

// One step is set in each of the five rows. The play head then goes through stop, start, jumps
// both ways, a negative position, tempos from -10 to 999 BPM, no tempo, no position, a play head
// that answers nothing and none at all, with all faults kept in one tally.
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

    // A default PositionInfo holds neither tempo nor position and is not playing, so the first 20
    // blocks see a stopped, empty transport.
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
    // The processor gets no play head for ten blocks, then ph again before the last run.
    rig.processor->setPlayHead (nullptr);
    run (10); // no play head
    rig.processor->setPlayHead (&ph);
    ph.answers = true;
    ph.play (999.0, 1.0e7);
    run (10); // far into the song

    check.faultsFree (faults, "output");
    return check.done ("stop, start, jumps back and forth, 20 to 999 BPM, no tempo, no position");
}
// Three phases on one instance, each with one extra unjudged block first. Ten unbypassed blocks
// must all differ from their input, twenty bypassed ones must all equal it bit for bit, and ten
// more unbypassed must all differ again.
CaseResult bypass (Check& check, Rig& rig)
{
    // The plug-in at its defaults: any plug-in's, not only ours, must change the signal there
    // for the bypass to be judged.
    constexpr int blockSize = 512;
    rig.prepare (48000.0, blockSize);
    // May be null; then bypassing is processBlockBypassed alone.
    auto* bypassParameter = rig.processor->getBypassParameter();
    juce::AudioBuffer<float> input (rig.numChannels, blockSize), buffer;
    SampleFaults faults;

    // As JUCE's hosts bypass: processBlockBypassed, with the format's bypass parameter set where
    // it has one (JUCE's VST3 host sets it itself, its LV2 host does not).
    auto process = [&] (bool bypassed)
    {
        rig.fillNoise (input, 0.5f);
        buffer.makeCopyOf (input);

        if (bypassed)
            runBypassedBlock (*rig.processor, buffer, rig.midi);
        else
            runBlock (*rig.processor, buffer, rig.midi);

        rig.midi.clear();
        faults.add (buffer, rig.numChannels);
        // Advanced after each block so the transport moves on with the samples processed.
        rig.playHead.advance (blockSize, rig.sampleRate);
    };

    auto differsFromInput = [&]
    {
        // An exact bit comparison: any change, however small, counts as different.
        for (int ch = 0; ch < rig.numChannels; ++ch)
            if (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * blockSize) != 0)
                return true;

        return false;
    };

    // Switches the bypass and runs blocks: how many came out different from their input. A
    // wrapper may take a block to pass the switch on, so the first is not counted.
    auto runSwitched = [&] (bool bypassed, int blocks)
    {
        if (bypassParameter != nullptr)
            bypassParameter->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        process (bypassed);
        int differing = 0;

        for (int b = 0; b < blocks; ++b)
        {
            process (bypassed);
            differing += differsFromInput() ? 1 : 0;
        }

        return differing;
    };

    // Judged first: if the defaults leave the input unchanged, the bypassed and unbypassed states
    // below cannot be told apart.
    check.expect (runSwitched (false, 10) == 10, "the defaults leave the input unchanged: bypass cannot be judged");
    const auto changed = runSwitched (true, 20);
    check.expect (changed == 0, juce::String (changed) + " of 20 bypassed blocks differ from their input");
    const auto processed = runSwitched (false, 10);
    check.expect (processed == 10,
                  "after the bypass " + juce::String (10 - processed) + " of 10 blocks left the input unchanged");
    check.faultsFree (faults, "output");
    return check.done (bypassParameter != nullptr
                           ? "through the bypass parameter \"" + bypassParameter->getName (64) + "\""
                           : juce::String ("through processBlockBypassed (the format has no bypass parameter)"));
}
} // namespace nebrisk::host
