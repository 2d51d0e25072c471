#pragma once

#include <cstdint>
#include <string>

/** Counts what the audio thread must never do while it is inside a processBlock call:
    allocate or free (the malloc family and operator new/delete), lock a mutex, or wait.
    Linked into a program (the real-time tests, nebrisk-host), it replaces those functions for
    the whole process and counts only on a thread that has entered the audio callback. The
    program exports them (AudioThreadGuard.exports), so a plug-in bundle it loads calls them too.
    Not for sanitizer builds, which replace the same functions themselves. */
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
    /** Audio callbacks entered: not a fault, the measure of how many blocks ran. */
    std::int64_t callbacks = 0;

    std::int64_t allocations() const noexcept { return mallocs + frees + news + deletes; }
    std::int64_t total() const noexcept { return allocations() + locks + waits; }
};

/** "2 malloc-family, 2 free, 0 operator new, ...": every count, named. */
std::string describe (const Counts&);

void enterAudioCallback() noexcept;
void exitAudioCallback() noexcept;

/** With true, counts only the calls made from code the program did not link in itself: the
    plug-in bundles it loaded (directly, or through the system libraries they call). For a host,
    whose own code is the format's hosting and not the plug-in under test. */
void countOnlyLoadedCode (bool) noexcept;

Counts counts() noexcept;
void resetCounts() noexcept;

/** Prints the call stack of the first allocation or free counted since the last reset, or
    when there was none, of the first lock or wait. */
void printFirstOffender();
} // namespace nebrisk::rt
