/*
 * Implements the host handed to a plug-in: a clap_host whose get_extension serves static extension
 * tables, each finding its Host through host_data. Calls that change state record into that Host
 * (timers, descriptors, requested size, flush and callback flags) for callers such as the editor
 * check to read. Calls made on a thread a function's rule forbids, and the plug-in's complaints of
 * host misbehaviour, go to file-wide records that checkPlugInCalls turns into a Failure and
 * takeMisbehaving drains. Thread checks compare against mainThread and against a per-thread flag
 * that setInAudioThread sets.
 */
#include "Host.h"

#include "Failure.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <vector>

namespace nebrisk::claphost
{
// Compared by is_main_thread and by every [main-thread] host function.
std::thread::id mainThread;

namespace
{
// Each thread has its own flag, false until setInAudioThread (true) runs on that thread.
thread_local bool inAudioThread = false;
} // namespace

void setInAudioThread (bool isAudio) noexcept
{
    inAudioThread = isAudio;
}

namespace
{
// The first call of the plug-in's to a host function on a thread the function's rule forbids
// (the rest are alike); it fails the run.
struct MisplacedCall
{
    std::atomic<const char*> function{nullptr};
    std::atomic<const char*> rule{nullptr};
    std::atomic<const char*> where{nullptr};
};
MisplacedCall misplaced;

void noteMisplaced (const char* function, const char* rule, const char* where) noexcept
{
    // Only the first misplaced call is kept: the exchange succeeds only while function is still
    // null, and later calls change nothing.
    const char* none = nullptr;
    if (misplaced.function.compare_exchange_strong (none, function))
    {
        misplaced.rule = rule;
        misplaced.where = where;
    }
}

// A [main-thread] host function: on the main thread, and not from the audio thread there either.
void mainThreadOnly (const char* function) noexcept
{
    // The thread id is tested first, so a call from an audio thread other than the main one is
    // reported as off the main thread.
    if (std::this_thread::get_id() != mainThread)
        noteMisplaced (function, "[main-thread]", "off the main thread");
    else if (inAudioThread)
        noteMisplaced (function, "[main-thread]", "from the audio thread");
}

// What the plug-in says of this host's calls (log severity host-misbehaving), kept until checked.
std::mutex misbehavingLock;
std::vector<std::string> misbehaving;
} // namespace

// Matches by substring, so any complaint whose text contains function is taken; remove_if packs
// the kept messages at the front and the tail past them is counted, then erased. Example: three
// complaints, two naming the function, returns 2 and leaves one.
size_t takeMisbehaving (const std::string& function)
{
    const std::lock_guard<std::mutex> lock (misbehavingLock);
    const auto kept = std::remove_if (misbehaving.begin(), misbehaving.end(),
                                      [&] (const std::string& m) { return m.find (function) != std::string::npos; });
    const auto taken = (size_t) std::distance (kept, misbehaving.end());
    misbehaving.erase (kept, misbehaving.end());
    return taken;
}

void checkPlugInCalls()
{
    // Misplaced calls are checked before complaints, and only the first complaint is quoted;
    // nothing is cleared, so calling again fails again.
    if (const auto* function = misplaced.function.load())
        throw Failure{std::string ("the plug-in called ") + function + ", which is " + misplaced.rule.load() + ", " +
                      misplaced.where.load()};

    const std::lock_guard<std::mutex> lock (misbehavingLock);
    if (!misbehaving.empty())
        throw Failure{"the plug-in says this host broke CLAP's rules: " + misbehaving.front()};
}

Host::Host()
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "nebrisk-clap-host";
    host.vendor = "Nebrisk";
    host.url = "https://nebrisk.example";
    host.version = "1.0.0";
    // Timer and posix-fd support are returned only when this Host offers them, so a plug-in asking
    // on a host without them gets null; the other extensions are returned whatever the flags.
    host.get_extension = [] (const clap_host* h, const char* id) -> const void*
    {
        if (std::strcmp (id, CLAP_EXT_LOG) == 0)
            return &log;
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &threadCheck;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && of (h).offerTimers)
            return &timerSupport;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && of (h).offerFds)
            return &fdSupport;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;
        return nullptr;
    };
    // Restart and process requests are accepted and ignored.
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    // Only raises a flag; runMainThreadCallbacks answers it.
    host.request_callback = [] (const clap_host* h) { of (h).callbackRequested = true; };
}

void Host::runMainThreadCallbacks (const clap_plugin* plugin)
{
    // The flag is cleared before each call, so a request made inside on_main_thread runs another
    // round instead of being lost.
    while (callbackRequested)
    {
        callbackRequested = false;
        plugin->on_main_thread (plugin);
    }
}

const clap_host_log Host::log{[] (const clap_host*, std::int32_t severity, const char* msg)
                              {
                                  // Every message goes to stderr; host-misbehaving ones are also
                                  // kept, under the lock because any thread may log.
                                  std::cerr << "plug-in log (" << severity << "): " << msg << "\n";
                                  if (severity == CLAP_LOG_HOST_MISBEHAVING)
                                  {
                                      const std::lock_guard<std::mutex> lock (misbehavingLock);
                                      misbehaving.emplace_back (msg);
                                  }
                              }};
// is_main_thread compares with mainThread; is_audio_thread reads the calling thread's own flag.
const clap_host_thread_check Host::threadCheck{[] (const clap_host*)
                                               { return std::this_thread::get_id() == mainThread; },
                                               [] (const clap_host*) { return inAudioThread; }};
const clap_host_params Host::params{
    [] (const clap_host* h, std::uint32_t)
    {
        mainThreadOnly ("clap_host_params.rescan");
        // Rescans are counted whatever flags they carry.
        ++of (h).rescans;
    },
    [] (const clap_host*, clap_id, std::uint32_t) { mainThreadOnly ("clap_host_params.clear"); },
    [] (const clap_host* h)
    {
        // request_flush is allowed on any thread but the audio one; either way it raises the
        // atomic flag that pump consumes.
        if (inAudioThread)
            noteMisplaced ("clap_host_params.request_flush", "[thread-safe,!audio-thread]", "from the audio thread");
        of (h).flushRequested = true;
    }};
const clap_host_state Host::state{[] (const clap_host*) { mainThreadOnly ("clap_host_state.mark_dirty"); }};
const clap_host_timer_support Host::timerSupport{[] (const clap_host* h, uint32_t, clap_id* id)
                                                 {
                                                     // Ids start at 7 and rise by one per registration,
                                                     // never reused; the period is not kept, since the
                                                     // loop fires every timer on each pass.
                                                     mainThreadOnly ("clap_host_timer_support.register_timer");
                                                     *id = of (h).nextTimer++;
                                                     of (h).timers.insert (*id);
                                                     return true;
                                                 },
                                                 [] (const clap_host* h, clap_id id)
                                                 {
                                                     mainThreadOnly ("clap_host_timer_support.unregister_timer");
                                                     // An unknown id returns false but is not counted as
                                                     // a misuse.
                                                     return of (h).timers.erase (id) == 1;
                                                 }};
const clap_host_posix_fd_support Host::fdSupport{[] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
                                                 {
                                                     mainThreadOnly ("clap_host_posix_fd_support.register_fd");
                                                     auto& self = of (h);
                                                     // Refused and counted as a misuse: a descriptor
                                                     // already registered, one fcntl reports as not open,
                                                     // or flags without READ.
                                                     if (self.fds.count (fd) != 0 || ::fcntl (fd, F_GETFD) == -1 ||
                                                         (flags & CLAP_POSIX_FD_READ) == 0)
                                                     {
                                                         ++self.fdMisuses;
                                                         return false;
                                                     }
                                                     self.fds[fd] = flags;
                                                     self.fdsEverRegistered.insert (fd);
                                                     return true;
                                                 },
                                                 [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
                                                 {
                                                     mainThreadOnly ("clap_host_posix_fd_support.modify_fd");
                                                     auto& self = of (h);
                                                     // Only an unknown descriptor is refused here; the
                                                     // new flags are stored as given, with or without
                                                     // READ.
                                                     if (self.fds.count (fd) == 0)
                                                     {
                                                         ++self.fdMisuses;
                                                         return false;
                                                     }
                                                     self.fds[fd] = flags;
                                                     return true;
                                                 },
                                                 [] (const clap_host* h, int fd)
                                                 {
                                                     mainThreadOnly ("clap_host_posix_fd_support.unregister_fd");
                                                     // Dropping a descriptor that is not registered
                                                     // returns false and counts as a misuse.
                                                     if (of (h).fds.erase (fd) == 1)
                                                         return true;
                                                     ++of (h).fdMisuses;
                                                     return false;
                                                 }};
// Resize-hint changes and closed are ignored; request_resize records the size and accepts; show
// and hide requests always succeed.
const clap_host_gui Host::gui{[] (const clap_host*) {},
                              [] (const clap_host* h, uint32_t w, uint32_t height)
                              {
                                  of (h).requestedWidth = w;
                                  of (h).requestedHeight = height;
                                  return true;
                              },
                              [] (const clap_host*) { return true; }, [] (const clap_host*) { return true; },
                              [] (const clap_host*, bool) {}};
} // namespace nebrisk::claphost
