#pragma once

#include "Abi.h"
#include "ClapGui.h"
#include "ClapMisuse.h"
#include "ClapOutEvents.h"
#include "ClapPlayHead.h"
#include "PluginProcessor.h"
#include "formats/common/HostValueBridge.h"
#include "formats/common/JuceRuntime.h"
#include "formats/common/ProcessRunner.h"

#include <atomic>
#include <memory>

/** One instance of the CLAP plug-in: the processor behind a clap_plugin.

    `process` splits the block where the host's transport and parameter events fall (pieces of at
    least minimumPiece samples: an event closer to the piece's start applies at that start), and
    gives each piece its own position. Host values go through the HostValueBridge; the listeners
    hear them on the main thread (`on_main_thread`, requested from the audio thread); the
    plug-in's own changes and gestures go out through ClapOutEvents, and a pattern edit marks
    the host's session dirty. The ports are stereo or mono (audio-ports-config, chosen while
    deactivated); a host that passes fewer channels than the ports have gets its one input on
    both sides and its one output written. Every entry first asks ClapMisuse whether the host
    may make that call now, and refuses it when not. */
namespace nebrisk::clap
{
class ClapInstance : private juce::AudioProcessorListener
{
public:
    static constexpr int minimumPiece = 32;
    /** A state longer than this is refused before it is read to the end. */
    static constexpr std::uint64_t maximumStateBytes = 4u << 20;

    ClapInstance (const clap_host*, const clap_plugin_descriptor*);

    const clap_plugin* plugin() const noexcept { return &clapPlugin; }
    static ClapInstance& of (const clap_plugin* p) noexcept { return *static_cast<ClapInstance*> (p->plugin_data); }

    /** The processor, once `init` has run (for tests that act as the editor would). */
    RavokDistortionProcessor* getProcessor() const noexcept { return processor.get(); }

private:
    clap_plugin clapPlugin{};
    const clap_host* host;
    ClapMisuse misuse;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_log* hostLog = nullptr;

    std::unique_ptr<formats::JuceRuntime> runtime;
    std::unique_ptr<RavokDistortionProcessor> processor;
    std::unique_ptr<formats::HostValueBridge> bridge;
    std::unique_ptr<formats::ProcessRunner> runner;
    std::unique_ptr<ClapOutEvents> outEvents;
    std::unique_ptr<ClapGui> gui; // for every host; it creates an editor only where one can run
    ClapPlayHead playHead;
    std::atomic<bool> active{false}; // atomic: the misuse checks read it on any thread
    std::atomic<bool> processing{false};
    std::atomic<bool> callbackPending{false};

    /** The host's call is legal now (ClapMisuse); when not, the entry refuses it. */
    bool allows (ClapMisuse::Entry entry) noexcept { return misuse.allows (entry, active.load(), processing.load()); }

    bool init();
    void destroy();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void reset() noexcept;
    clap_process_status process (const clap_process&) noexcept;
    const void* extension (const char* id) const noexcept;
    void onMainThread();

    void applyParamEvent (const clap_event_header&) noexcept;
    void applyHostValues (const clap_input_events*) noexcept;
    void requestMainThread() noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    // params
    bool paramInfo (std::uint32_t index, clap_param_info*) const noexcept;
    bool paramValue (clap_id, double*) const noexcept;
    bool valueToText (clap_id, double, char*, std::uint32_t) const noexcept;
    bool textToValue (clap_id, const char*, double*) const noexcept;

    // audio ports
    int numChannels() const noexcept;
    bool portInfo (std::uint32_t index, bool isInput, clap_audio_port_info*) const noexcept;
    bool portConfig (std::uint32_t index, clap_audio_ports_config*) const noexcept;
    bool selectPortConfig (clap_id);

    // state
    bool saveState (const clap_ostream*) noexcept;
    bool loadState (const clap_istream*) noexcept;
    void log (std::int32_t severity, const char* message) const noexcept;

    static const clap_plugin_params paramsExtension;
    static const clap_plugin_state stateExtension;
    static const clap_plugin_audio_ports audioPortsExtension;
    static const clap_plugin_audio_ports_config audioPortsConfigExtension;
    static const clap_plugin_latency latencyExtension;
    static const clap_plugin_tail tailExtension;
    static const clap_plugin_gui guiExtension;
    static const clap_plugin_timer_support timerExtension;
    static const clap_plugin_posix_fd_support fdExtension;
};
} // namespace nebrisk::clap
