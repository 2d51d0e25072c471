/*
 * Replaces the C allocation functions, operator new and delete, and the pthread lock,
 * condition-wait, semaphore and sleep calls for the whole process. Each replacement counts the
 * call when its thread is inside an audio callback, then forwards it to glibc's internal allocator
 * or to the next definition found through dlsym. enterAudioCallback and exitAudioCallback set the
 * thread-local flag that gates counting. counts and resetCounts read and clear shared atomic
 * counters, and the first counted call of each kind keeps its call stack for printFirstOffender.
 * Calls returning into the dynamic loader are ignored, and optionally calls from the program's own
 * code.
 */
#include "AudioThreadGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include <dlfcn.h>
#include <link.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

extern "C"
{
    // glibc's internal entry points: forwarding to them needs no symbol lookup, so the allocation
    // replacements work from the very first call.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);

    // Declared only for its address, which locates the dynamic loader's code below.
    void* __tls_get_addr (void*);

    // Where the linker put the program's own code.
    extern const char __executable_start;
    // Only the addresses of these two symbols are used, never their contents; inProgramCode tests
    // against them.
    extern const char etext;
}

namespace nebrisk::rt
{
namespace
{
// Per thread, so calls made on other threads while an audio callback runs are not counted.
thread_local bool inAudioCallback = false;
// Set while FirstCall::record runs backtrace, so the allocations backtrace makes are neither
// counted nor able to re-enter record.
thread_local bool recording = false;

// Shared by all threads and bumped with relaxed ordering; counts() loads each one separately, so a
// snapshot taken while callbacks run may mix moments.
std::atomic<std::int64_t> mallocCount{0}, freeCount{0}, newCount{0}, deleteCount{0}, lockCount{0}, waitCount{0},
    callbackCount{0};
std::atomic<bool> onlyLoadedCode{false};

// backtrace keeps at most this many frames; deeper callers are cut off.
constexpr int maxFrames = 24;
/** The call stack of the first counted call of one kind: allocations, or locks and waits. */
struct FirstCall
{
    void* stack[maxFrames];
    std::atomic<int> depth{0};
    std::atomic<bool> taken{false};

    void record() noexcept
    {
        // exchange lets exactly one caller, on any thread, take the slot; later calls leave the
        // stored stack alone until reset.
        if (!taken.exchange (true))
        {
            // backtrace may allocate on its first use: nothing it does is counted.
            recording = true;
            depth = backtrace (stack, maxFrames);
            recording = false;
        }
    }

    void reset() noexcept
    {
        // The stack array is left as it was; a depth of 0 marks it unused.
        taken = false;
        depth = 0;
    }
};

FirstCall firstAllocation, firstLockOrWait;

// True for addresses in the main executable's own text; code in shared objects it loaded falls
// outside.
bool inProgramCode (const void* address) noexcept
{
    const auto* a = static_cast<const char*> (address);
    return a >= &__executable_start && a < &etext;
}

/** The executable code of the object that holds the given address. */
struct CodeRange
{
    const char* begin = nullptr;
    const char* end = nullptr;

    bool contains (const void* address) const noexcept
    {
        const auto* a = static_cast<const char*> (address);
        return a >= begin && a < end;
    }

    // Walks each loaded object's program headers for an executable PT_LOAD segment holding the
    // address; an empty range, which contains nothing, comes back when none does.
    static CodeRange of (const void* address) noexcept
    {
        struct Search
        {
            const char* address;
            CodeRange found;
        } search{static_cast<const char*> (address), {}};

        dl_iterate_phdr (
            [] (dl_phdr_info* info, size_t, void* data)
            {
                auto& s = *static_cast<Search*> (data);

                for (int i = 0; i < info->dlpi_phnum; ++i)
                {
                    const auto& segment = info->dlpi_phdr[i];
                    // dlpi_addr is the object's load bias, so adding p_vaddr gives the segment's
                    // run-time address.
                    const auto* begin = reinterpret_cast<const char*> (info->dlpi_addr + segment.p_vaddr);

                    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && s.address >= begin &&
                        s.address < begin + segment.p_memsz)
                    {
                        s.found = {begin, begin + segment.p_memsz};
                        // A nonzero return stops dl_iterate_phdr at the first match.
                        return 1;
                    }
                }

                return 0;
            },
            &search);

        return search.found;
    }
};

// The dynamic loader allocates a loaded bundle's thread-local storage on a thread's first use of
// it, once per thread: not the plug-in's doing, and not something it can avoid.
const CodeRange dynamicLoader = CodeRange::of (reinterpret_cast<const void*> (&__tls_get_addr));

/** caller: the return address of the replaced function, which tells whose code made the call. */
inline void count (std::atomic<std::int64_t>& counter, const void* caller) noexcept
{
    // The thread-local tests come first, so calls outside audio callbacks never reach the range
    // checks.
    if (!inAudioCallback || recording || dynamicLoader.contains (caller))
        return;

    if (onlyLoadedCode.load (std::memory_order_relaxed) && inProgramCode (caller))
        return;

    // Lock and wait counters share one first-call slot and every allocation or free counter the
    // other, which lets printFirstOffender prefer allocations.
    counter.fetch_add (1, std::memory_order_relaxed);
    (&counter == &lockCount || &counter == &waitCount ? firstLockOrWait : firstAllocation).record();
}

// Finds the next definition of name after this one, the function each replacement shadows; the
// replacements keep it in a function-local static, so the lookup runs on the first call only.
template <typename Fn>
Fn realFunction (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

// Both calls must bracket each block on the same thread, since the flag is thread-local.
void enterAudioCallback() noexcept
{
    inAudioCallback = true;
    callbackCount.fetch_add (1, std::memory_order_relaxed);
}
// Leaves the counters as they are, so they accumulate across callbacks until resetCounts.
void exitAudioCallback() noexcept
{
    inAudioCallback = false;
}

void countOnlyLoadedCode (bool only) noexcept
{
    onlyLoadedCode = only;
}

// Each counter is loaded separately, in the order of the Counts fields.
Counts counts() noexcept
{
    return {mallocCount.load(), freeCount.load(), newCount.load(),     deleteCount.load(),
            lockCount.load(),   waitCount.load(), callbackCount.load()};
}

// Zeroes every counter, callbackCount included, and clears both first-call slots so the next
// offender is recorded afresh.
void resetCounts() noexcept
{
    for (auto* c : {&mallocCount, &freeCount, &newCount, &deleteCount, &lockCount, &waitCount, &callbackCount})
        c->store (0);

    firstAllocation.reset();
    firstLockOrWait.reset();
}

std::string describe (const Counts& c)
{
    return std::to_string (c.mallocs) + " malloc-family, " + std::to_string (c.frees) + " free, " +
           std::to_string (c.news) + " operator new, " + std::to_string (c.deletes) + " operator delete, " +
           std::to_string (c.locks) + " mutex locks, " + std::to_string (c.waits) + " waits";
}

// Prefers the first allocation's stack and shows the first lock or wait only when no allocation
// was recorded; stdout is flushed first because backtrace_symbols_fd writes straight to descriptor
// 1, and buffered text would otherwise come out after the stack.
void printFirstOffender()
{
    const auto& first = firstAllocation.depth.load() > 0 ? firstAllocation : firstLockOrWait;

    if (first.depth.load() > 0)
    {
        std::fflush (stdout);
        backtrace_symbols_fd (first.stack, first.depth.load(), 1);
    }
}

// Loads what backtrace needs before any audio callback can ask for it.
[[maybe_unused]] const int warmBacktrace = []
{
    // Two frames are enough; the result is kept only so the call runs during static
    // initialisation, outside any callback.
    void* frames[2];
    return backtrace (frames, 2);
}();
} // namespace nebrisk::rt

using nebrisk::rt::count;

//==============================================================================
extern "C"
{
    // __builtin_return_address(0) is the code that called malloc, which count judges by; the count
    // comes before the allocation, so a failing allocation is counted too.
    void* malloc (size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_calloc (n, size);
    }

    // Counted as an allocation whatever p and size are, realloc(nullptr, n) and shrinking
    // included.
    void* realloc (void* p, size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    // Served by __libc_memalign, the same internal call as memalign.
    void* aligned_alloc (size_t alignment, size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        *result = __libc_memalign (alignment, size);
        // 0 on success and for size 0 even with a null result, else 12; errno is left to the
        // internal call.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void* valloc (size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size)
    {
        count (nebrisk::rt::mallocCount, __builtin_return_address (0));
        return __libc_pvalloc (size);
    }

    // free(nullptr) does nothing and is not counted; every other free counts.
    void free (void* p)
    {
        if (p != nullptr)
            count (nebrisk::rt::freeCount, __builtin_return_address (0));

        __libc_free (p);
    }

    // Every lock attempt counts, whether or not it would have blocked.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        count (nebrisk::rt::lockCount, __builtin_return_address (0));
        return real (m);
    }

    // trylock never blocks but still counts as a lock.
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        count (nebrisk::rt::lockCount, __builtin_return_address (0));
        return real (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        count (nebrisk::rt::lockCount, __builtin_return_address (0));
        return real (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        count (nebrisk::rt::lockCount, __builtin_return_address (0));
        return real (l);
    }

    // Condition waits count once each in waitCount, not as locks.
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        static const auto real =
            nebrisk::rt::realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        static const auto real =
            nebrisk::rt::realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> (
                "pthread_cond_timedwait");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (c, m, t);
    }

    int sem_wait (sem_t* s)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (sem_t*)> ("sem_wait");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (s);
    }

    int sem_timedwait (sem_t* s, const struct timespec* t)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (sem_t*, const timespec*)> ("sem_timedwait");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (s, t);
    }

    // Sleeps count as waits as well, as does every variant below.
    int nanosleep (const struct timespec* req, struct timespec* rem)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (const timespec*, timespec*)> ("nanosleep");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (req, rem);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* req, struct timespec* rem)
    {
        static const auto real =
            nebrisk::rt::realFunction<int (*) (clockid_t, int, const timespec*, timespec*)> ("clock_nanosleep");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (clock, flags, req, rem);
    }

    int usleep (useconds_t usec)
    {
        static const auto real = nebrisk::rt::realFunction<int (*) (useconds_t)> ("usleep");
        count (nebrisk::rt::waitCount, __builtin_return_address (0));
        return real (usec);
    }
}

//==============================================================================
// operator new and delete, counted apart from malloc so that each allocation counts once.
namespace
{
// new of size 0 still needs a distinct non-null pointer, so 1 byte is asked for; failure throws
// bad_alloc as the throwing forms require.
void* countedNew (std::size_t size, const void* caller)
{
    count (nebrisk::rt::newCount, caller);

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// The alignment is passed as memalign's first argument.
void* countedAlignedNew (std::size_t size, std::align_val_t alignment, const void* caller)
{
    count (nebrisk::rt::newCount, caller);

    if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Deleting null is not counted, as with free.
void countedDelete (void* p, const void* caller) noexcept
{
    if (p != nullptr)
        count (nebrisk::rt::deleteCount, caller);

    __libc_free (p);
}
} // namespace

// Each operator passes its own return address, so the caller judged is the code that wrote new,
// not countedNew.
void* operator new (std::size_t size)
{
    return countedNew (size, __builtin_return_address (0));
}
void* operator new[] (std::size_t size)
{
    return countedNew (size, __builtin_return_address (0));
}
// The nothrow forms return whatever __libc_malloc gives, null on failure, instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    count (nebrisk::rt::newCount, __builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    count (nebrisk::rt::newCount, __builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return countedAlignedNew (size, a, __builtin_return_address (0));
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return countedAlignedNew (size, a, __builtin_return_address (0));
}

// All eight delete forms ignore size and alignment and release through __libc_free, where the
// matching new forms got their memory.
void operator delete (void* p) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete[] (void* p) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete (void* p, std::size_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete[] (void* p, std::size_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete (void* p, std::align_val_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    countedDelete (p, __builtin_return_address (0));
}
