// The host side given to the plug-in: the clap_host and the extensions it offers (log,
// thread-check, params, state, timer-support, posix-fd-support, gui), and the record of the
// plug-in's calls on threads their rules forbid and of what it says this host did wrong.
#pragma once

#include "Abi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace nebrisk::claphost
{
// The main thread is main()'s; the audio thread is the one that runs start_processing, process
// and stop_processing, from the first to the last (this same thread, unless --second-thread; then
// it is the main thread again only while it runs the main-thread callbacks between blocks).
extern std::thread::id mainThread;
/** Marks the calling thread as the audio thread, or not, from now on. A function, not a shared
    thread_local: GCC's sanitizers misread another file's thread_local (a store "to a null
    pointer"). */
void setInAudioThread (bool) noexcept;

/** Takes the plug-in's complaints that name `function` off the list; how many there were. */
size_t takeMisbehaving (const std::string& function);

/** Fails the run on a host function the plug-in called where its rule forbids, and on what the
    plug-in says this host did wrong (this host's fault, or a check of the plug-in's refusing a
    legal call). */
void checkPlugInCalls();

/** What one instance is given as its host, and what it asked of it. */
struct Host
{
    clap_host host{};
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> flushRequested{false};
    int rescans = 0;
    bool offerTimers = true;
    bool offerFds = true;
    std::set<clap_id> timers;
    clap_id nextTimer = 7;
    std::map<int, clap_posix_fd_flags_t> fds;
    std::set<int> fdsEverRegistered;
    int fdMisuses = 0; // a descriptor registered twice, not open, without READ, or dropped unknown
    uint32_t requestedWidth = 0, requestedHeight = 0;

    static Host& of (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    static const clap_host_log log;
    static const clap_host_thread_check threadCheck;
    static const clap_host_params params;
    static const clap_host_state state;
    static const clap_host_timer_support timerSupport;
    static const clap_host_posix_fd_support fdSupport;
    static const clap_host_gui gui;

    Host();

    /** Runs the plug-in's on_main_thread for as long as it asks for it. */
    void runMainThreadCallbacks (const clap_plugin* plugin);
};
} // namespace nebrisk::claphost
