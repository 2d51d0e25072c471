#pragma once

#include "Abi.h"
#include "ClapGui.h"
#include "ClapMisuse.h"
#include "ClapOutEvents.h"
#include "ClapPlayHead.h"
#include "formats/common/FormatCore.h"

#include <atomic>
#include <memory>

/** One instance of the CLAP plug-in: the format core (FormatCore) behind a clap_plugin.

    `process` splits the block where the host's transport and parameter events fall (pieces of at
    least minimumPiece samples: an event closer to the piece's start applies at that start), and
    gives each piece its own position. Host values go through the core's HostValueBridge; the
    listeners hear them on the main thread (`on_main_thread`, requested from the audio thread);
    the plug-in's own changes and gestures go out through ClapOutEvents, and a pattern edit marks
    the host's session dirty. Every entry first asks ClapMisuse whether the host may make that
    call now, and refuses it when not.

    This file holds the plug-in's own callbacks; each extension's table lives beside what it
    implements: ClapParamsExtension, ClapState, ClapAudioPorts, ClapGui. */
namespace nebrisk::clap
{
class ClapInstance
{
public:
    static constexpr int minimumPiece = 32;

    ClapInstance (const clap_host*, const clap_plugin_descriptor*);

    const clap_plugin* plugin() const noexcept { return &clapPlugin; }
    static ClapInstance& of (const clap_plugin* p) noexcept { return *static_cast<ClapInstance*> (p->plugin_data); }

    /** The host's call is legal now (ClapMisuse); when not, the entry refuses it. */
    bool allows (ClapMisuse::Entry entry) noexcept
    {
        return misuse.allows (entry, core != nullptr && core->isActive(), core != nullptr && core->isProcessing());
    }

    /** The core, once `init` has run; null before. */
    formats::FormatCore* getCore() const noexcept { return core.get(); }

    /** The processor, once `init` has run (for tests that act as the editor would). */
    RavokDistortionProcessor* getProcessor() const noexcept
    {
        return core != nullptr ? &core->getProcessor() : nullptr;
    }

    ClapGui* getGui() const noexcept { return gui.get(); }
    ClapOutEvents* getOutEvents() const noexcept { return outEvents.get(); }
    const clap_host* getHost() const noexcept { return host; }

    /** The host's parameter extension, if it offers one (rescan, request_flush). */
    const clap_host_params* getHostParams() const noexcept { return hostParams; }

    /** A host value event applied to the core's bridge; other events are ignored. Audio thread,
        or the main thread while not processing (a flush). */
    void applyParamEvent (const clap_event_header&) noexcept;

    void log (std::int32_t severity, const char* message) const noexcept;

private:
    clap_plugin clapPlugin{};
    const clap_host* host;
    ClapMisuse misuse;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_log* hostLog = nullptr;

    std::unique_ptr<formats::FormatCore> core;
    std::unique_ptr<ClapOutEvents> outEvents;
    std::unique_ptr<ClapGui> gui; // for every host; it creates an editor only where one can run
    ClapPlayHead playHead;
    std::atomic<bool> callbackPending{false};

    static bool init (const clap_plugin*);
    static void destroy (const clap_plugin*);
    static bool activate (const clap_plugin*, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    static void deactivate (const clap_plugin*);
    static bool startProcessing (const clap_plugin*);
    static void stopProcessing (const clap_plugin*);
    static void reset (const clap_plugin*);
    static clap_process_status process (const clap_plugin*, const clap_process*);
    static const void* getExtension (const clap_plugin*, const char* id);
    static void onMainThread (const clap_plugin*);

    bool initialise();
    void teardown();
    clap_process_status processBlock (const clap_process&) noexcept;
    void requestMainThread() noexcept;
};
} // namespace nebrisk::clap
