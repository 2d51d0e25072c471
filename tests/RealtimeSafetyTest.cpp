#include "../tools/host/Battery.h"
#include "../tools/host/LinkedAccess.h"
#include "helpers/AudioThreadGuard.h"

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

std::string describe (const nebrisk::rt::Counts& c)
{
    return std::to_string (c.mallocs) + " malloc-family, " + std::to_string (c.frees) + " free, " +
           std::to_string (c.news) + " operator new, " + std::to_string (c.deletes) + " operator delete, " +
           std::to_string (c.locks) + " mutex locks, " + std::to_string (c.waits) + " waits";
}
} // namespace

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
// mono and stereo.
TEST (RealtimeSafety, BatteryMakesNoAllocationLockOrWaitOnTheAudioThread)
{
    nebrisk::host::LinkedAccess access;
    nebrisk::host::BatteryOptions options;
    options.audioOnly = true;
    options.withEditor = false;
    // The cases' own verdicts belong to nebrisk-host validate; here only the counts matter.
    options.onResult = [] (const nebrisk::host::CaseResult& r)
    { std::cout << "  ran " << r.name << (r.passed ? "" : " (the case itself failed)") << "\n"; };

    nebrisk::rt::Counts counts;
    {
        ScopedCounting counting;
        nebrisk::host::runBattery (access, options);
        counts = nebrisk::rt::counts();
    }

    std::cout << "audio thread during processBlock: " << describe (counts) << " (total " << counts.total() << ")"
              << std::endl;

    if (counts.total() > 0)
        nebrisk::rt::printFirstOffender();

    EXPECT_EQ (counts.total(), 0) << describe (counts);
}
