#pragma once

#include <cstdint>

/** Counts what the audio thread must never do while it is inside a processBlock call:
    allocate or free (the malloc family and operator new/delete), lock a mutex, or wait.
    Linked into a test binary, it replaces those functions for the whole process and counts
    only on a thread that has entered the audio callback. Not for sanitizer builds, which
    replace the same functions themselves. */
namespace nebrisk::rt
{
struct Counts
{
    std::int64_t mallocs = 0;
    std::int64_t frees = 0;
    std::int64_t news = 0;
    std::int64_t deletes = 0;
    std::int64_t locks = 0;
    std::int64_t waits = 0;

    std::int64_t total() const noexcept { return mallocs + frees + news + deletes + locks + waits; }
};

void enterAudioCallback() noexcept;
void exitAudioCallback() noexcept;

Counts counts() noexcept;
void resetCounts() noexcept;

/** Prints the call stack of the first counted call since the last reset, if any. */
void printFirstOffender();
} // namespace nebrisk::rt
