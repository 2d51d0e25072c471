#include "../tools/host/Battery.h"
#include "../tools/host/LinkedAccess.h"
#include "helpers/AudioHelpers.h"
#include "AudioThreadGuard.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/TestPlayHead.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <vector>

namespace
{
/** Counts around the battery's processBlock calls for as long as it lives. */
struct ScopedCounting
{
    ScopedCounting()
    {
        nebrisk::rt::resetCounts();
        nebrisk::host::audioCallbackHooks = {&nebrisk::rt::enterAudioCallback, &nebrisk::rt::exitAudioCallback};
    }

    ~ScopedCounting() { nebrisk::host::audioCallbackHooks = {}; }
};
} // namespace

using nebrisk::rt::describe;

// The counter must see what it is meant to catch, or a zero below proves nothing.
TEST (RealtimeSafety, CounterSeesAllocationsAndLocksInsideTheCallback)
{
    ScopedCounting counting;
    std::mutex mutex;

    nebrisk::rt::enterAudioCallback();
    {
        auto* v = new std::vector<int> (16);
        delete v;
        std::lock_guard<std::mutex> lock (mutex);
        void* volatile block = std::malloc (8); // volatile: the pair must not be optimised away
        std::free (block);
    }
    nebrisk::rt::exitAudioCallback();

    // The same outside the callback is not counted.
    std::vector<int> outside (16);
    std::lock_guard<std::mutex> lock (mutex);

    const auto c = nebrisk::rt::counts();
    EXPECT_EQ (c.news, 2) << describe (c);
    EXPECT_EQ (c.deletes, 2) << describe (c);
    EXPECT_EQ (c.mallocs, 1) << describe (c);
    EXPECT_EQ (c.frees, 1) << describe (c);
    EXPECT_EQ (c.locks, 1) << describe (c);
}

// Every processBlock of the battery's audio cases on the directly linked processor: rates,
// block sizes, zero-length and oversized blocks, NaN and silence, automation, transport jumps,
// mono and stereo. Each case must also pass: a case that fails early proves nothing by its zero.
TEST (RealtimeSafety, BatteryMakesNoAllocationLockOrWaitOnTheAudioThread)
{
    nebrisk::host::LinkedAccess access;
    nebrisk::host::BatteryOptions options;
    options.audioOnly = true;
    options.withEditor = false;
    options.onResult = [] (const nebrisk::host::CaseResult& r) {
        std::cout << "  " << (r.skipped ? "skipped " : r.passed ? "passed " : "FAILED ") << r.name << "\n";
    };

    nebrisk::rt::Counts counts;
    std::vector<nebrisk::host::CaseResult> results;
    {
        ScopedCounting counting;
        results = nebrisk::host::runBattery (access, options);
        counts = nebrisk::rt::counts();
    }

    std::cout << "audio thread during processBlock: " << describe (counts) << " (total " << counts.total() << ")"
              << std::endl;

    if (counts.total() > 0)
        nebrisk::rt::printFirstOffender();

    EXPECT_EQ (counts.total(), 0) << describe (counts);

    // Each audio case runs on the linked processor; none is left out as for a plug-in format.
    EXPECT_GE (results.size(), 20u) << "the battery ran too few audio cases";

    for (const auto& r : results)
    {
        EXPECT_FALSE (r.skipped) << r.name << ": " << r.detail;
        EXPECT_TRUE (r.passed) << r.name << ": " << r.detail;
    }
}

// Blocks no host should send but some do: a one-channel buffer to the stereo processor and a
// block three times the prepared size, in every mode with glitch blocks starting and ending
// mid-pattern, while the play head comes and goes.
TEST (RealtimeSafety, StereoMonoAndOversizedBlocksInEveryModeWithGlitchBlocks)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->prepareToPlay (48000.0, 512);
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    setPlain (*processor, "glitchOn", 1.0f);

    for (int row = 0; row < 5; ++row)
        processor->glitchPattern[row][row * 3].store (2);

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512), oversized (2, 1500);
    juce::Random random (3);
    juce::MidiBuffer midi;
    nebrisk::rt::Counts counts;
    ScopedCounting counting;

    for (int mode = 0; mode < 4; ++mode)
    {
        setPlain (*processor, "mode", (float) mode);

        for (int block = 0; block < 64; ++block)
        {
            for (auto* buffer : {&stereo, &mono, &oversized})
                fillNoise (*buffer, random, 0.7f);

            playHead.playAt (block * 0.25);
            playHead.hasPosition = (block % 5) != 0;

            for (auto* buffer : {&stereo, &mono, &oversized})
                nebrisk::host::runBlock (*processor, *buffer, midi);
        }
    }

    counts = nebrisk::rt::counts();
    processor->setPlayHead (nullptr);

    if (counts.total() > 0)
        nebrisk::rt::printFirstOffender();

    EXPECT_EQ (counts.total(), 0) << describe (counts);
    EXPECT_GT (processor->currentStep.load(), 0) << "the glitch sequencer never moved";
}
