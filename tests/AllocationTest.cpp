/*
 * Replaces the global operator new and delete for the whole test binary with malloc/free wrappers
 * that count allocations while a ScopedAllocationCounter is alive. The test then runs processBlock
 * in every mode, on three buffer shapes and with and without a play-head position, and expects the
 * count to be zero.
 */
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/TestPlayHead.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every global operator new made while a scope is armed, so a test can show that
// processBlock allocates nothing.
namespace
{
std::atomic<bool> countingAllocations{false};
std::atomic<int> allocationCount{0};

struct ScopedAllocationCounter
{
    ScopedAllocationCounter()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~ScopedAllocationCounter() { countingAllocations = false; }
    int count() const { return allocationCount.load(); }
};

void* countedAllocation (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        ++allocationCount;

    // malloc(0) may return null, so 0 is raised to 1 so that null only ever means failure.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new[] (std::size_t size)
{
    return countedAllocation (size);
}
// Every pointer these deletes receive comes from the malloc above, so they must free rather than
// use the default delete.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothing)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->prepareToPlay (48000.0, 512);
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    setPlain (*processor, "glitchOn", 1.0f);

    // Sets one cell in each of five rows (row r, column 3r) to 2, so processing runs with a
    // non-empty glitchPattern.
    for (int row = 0; row < 5; ++row)
        processor->glitchPattern[row][row * 3].store (2);

    // The 1500-sample buffer is larger than the 512 given to prepareToPlay, so the oversized path
    // is covered too.
    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512), oversized (2, 1500);
    juce::Random random (3);
    juce::MidiBuffer midi;
    int total = 0;

    for (int mode = 0; mode < 4; ++mode)
    {
        setPlain (*processor, "mode", (float) mode);

        for (int block = 0; block < 64; ++block)
        {
            fillNoise (stereo, random, 0.7f);
            fillNoise (mono, random, 0.7f);
            fillNoise (oversized, random, 0.7f);
            playHead.playAt (block * 0.25);
            // Every fifth block has no position, e.g. blocks 0, 5 and 10.
            playHead.hasPosition = (block % 5) != 0;

            // Armed only around the processBlock calls, so filling the buffers and moving the play
            // head are not counted.
            ScopedAllocationCounter counter;
            processor->processBlock (stereo, midi);
            processor->processBlock (mono, midi);
            processor->processBlock (oversized, midi);
            total += counter.count();
        }
    }

    std::cout << "allocations inside processBlock: " << total << std::endl;
    EXPECT_EQ (total, 0);
}
