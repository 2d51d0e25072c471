#pragma once

#include "Abi.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The host's calls into the plug-in held against CLAP's rules, as the interface documents each
    function: its thread (asked through the host's thread-check, where the host has one; without
    it, threads are not checked) and the instance's state (initialised, active, processing).

    An entry asks `allows` first and refuses a call that breaks a rule (false, CLAP_PROCESS_ERROR,
    nothing done, as fits it). Each kind of misuse (one function, one rule) is said once through
    the host's log, as host misbehaving, and asserted in debug builds; one seen before init is said
    when init has the log (CLAP forbids asking the host for it earlier). Two rules are said but not
    enforced: destroy still frees (a refusal would leak), and latency still answers before
    activation (hosts ask then, and the answer does not depend on it).

    No lock, no allocation: `process` asks on every block. */
namespace nebrisk::clap
{
class ClapMisuse
{
public:
    /** Every function a host calls, the extensions' included. */
    enum class Entry : std::uint8_t
    {
        init,
        destroy,
        activate,
        deactivate,
        startProcessing,
        stopProcessing,
        reset,
        process,
        getExtension,
        onMainThread,
        paramsCount,
        paramsGetInfo,
        paramsGetValue,
        paramsValueToText,
        paramsTextToValue,
        paramsFlush,
        stateSave,
        stateLoad,
        audioPortsCount,
        audioPortsGet,
        portsConfigCount,
        portsConfigGet,
        portsConfigSelect,
        latencyGet,
        tailGet,
        guiIsApiSupported,
        guiGetPreferredApi,
        guiCreate,
        guiDestroy,
        guiSetScale,
        guiGetSize,
        guiCanResize,
        guiGetResizeHints,
        guiAdjustSize,
        guiSetSize,
        guiSetParent,
        guiSetTransient,
        guiSuggestTitle,
        guiShow,
        guiHide,
        onTimer,
        onFd,
        count
    };

    explicit ClapMisuse (const clap_host*) noexcept;

    /** Init's own check, before anything else it does: takes the host's thread-check and log.
        False for a second init or one off the main thread. */
    bool allowsInit() noexcept;

    /** True when the host may make this call now, with the instance active or not, processing
        or not; otherwise the misuse is said and the entry refuses. */
    bool allows (Entry, bool active, bool processing) noexcept;

private:
    enum Broken : std::uint8_t
    {
        beforeInit,
        again,
        offMainThread,
        offAudioThread,
        offBothThreads,
        whileActive,
        whileInactive,
        whileProcessing,
        whileNotProcessing,
        numBroken
    };

    // Per kind: not seen, seen before the log was known, said.
    enum Said : std::uint8_t
    {
        unseen,
        pending,
        said
    };

    const clap_host* host;
    std::atomic<const clap_host_thread_check*> threadCheck{nullptr};
    std::atomic<const clap_host_log*> hostLog{nullptr};
    std::atomic<bool> initialised{false};
    std::array<std::atomic<std::uint8_t>, (std::size_t) Entry::count * numBroken> kinds{};

    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;
    /** Says a misuse once; true when the entry must refuse it. */
    bool broke (Entry, Broken) noexcept;
    void write (std::size_t kind) const noexcept;
};
} // namespace nebrisk::clap
