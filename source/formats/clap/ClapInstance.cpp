/*
 * Wires a clap_plugin's function table to static entry points that find the instance through
 * plugin_data, ask ClapMisuse (via allows) whether the call is legal now, and then forward to the
 * FormatCore that init creates. initialise builds the core first, then the out events and the
 * editor that both hold its bridge, and teardown frees them in the reverse order. processBlock
 * cuts each block at transport and parameter events, runs the core on each piece, and then drains
 * the plug-in's own changes to the host. Host values reach the bridge on the audio thread, and a
 * single main-thread callback per batch then hands them on to listeners and the editor.
 */
#include "ClapInstance.h"
#include "ClapAudioPorts.h"
#include "ClapParams.h"
#include "ClapParamsExtension.h"
#include "ClapState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace nebrisk::clap
{
namespace
{
using Entry = ClapMisuse::Entry;

template <typename Ext>
const Ext* hostExtension (const clap_host* host, const char* id) noexcept
{
    // Without get_extension every lookup gives null; the cast assumes the host returns the struct
    // that belongs to id.
    return host->get_extension != nullptr ? static_cast<const Ext*> (host->get_extension (host, id)) : nullptr;
}

std::uint32_t latencyGet (const clap_plugin* p)
{
    auto& self = ClapInstance::of (p);
    // A refused call or one before init reports 0, and a negative latency from the processor is
    // clamped to 0.
    return self.allows (Entry::latencyGet) && self.getProcessor() != nullptr
               ? (std::uint32_t) std::max (0, self.getProcessor()->getLatencySamples())
               : 0u;
}

std::uint32_t tailGet (const clap_plugin* p)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::tailGet) || self.getProcessor() == nullptr)
        return 0u;

    // Seconds become samples, rounded up and clamped: 0.5 s at 48000 Hz gives 24000, 0.1001 s at
    // 44100 gives ceil(4414.41) = 4415, and an infinite tail is limited to INT32_MAX.
    const auto samples = self.getProcessor()->getTailLengthSeconds() * self.getProcessor()->getSampleRate();
    return (std::uint32_t) juce::jlimit (0.0, (double) INT32_MAX, std::ceil (samples));
}

// Namespace-scope constants, so the pointers getExtension returns stay valid for the life of the
// program.
const clap_plugin_latency latencyExtension{latencyGet};
const clap_plugin_tail tailExtension{tailGet};
} // namespace

ClapInstance::ClapInstance (const clap_host* h, const clap_plugin_descriptor* descriptor)
    : host (h)
    , misuse (h)
{
    clapPlugin.desc = descriptor;
    // plugin_data points back at this instance, which is how `of` recovers it in every static
    // callback; host extensions are only fetched later, in init.
    clapPlugin.plugin_data = this;
    clapPlugin.init = init;
    clapPlugin.destroy = destroy;
    clapPlugin.activate = activate;
    clapPlugin.deactivate = deactivate;
    clapPlugin.start_processing = startProcessing;
    clapPlugin.stop_processing = stopProcessing;
    clapPlugin.reset = reset;
    clapPlugin.process = process;
    clapPlugin.get_extension = getExtension;
    clapPlugin.on_main_thread = onMainThread;
}

//==============================================================================
bool ClapInstance::init (const clap_plugin* p)
{
    auto& self = of (p);
    // A refused init (a second one, or one off the main thread) answers whether a core already
    // exists, so repeating a successful init gets true while a refused first init gets false.
    return self.misuse.allowsInit() ? self.initialise() : self.core != nullptr;
}

void ClapInstance::destroy (const clap_plugin* p)
{
    auto& self = of (p);
    // Said, never refused: an instance not freed would leak.
    self.allows (Entry::destroy);
    // teardown has to run while self still exists; after the delete, p's plugin_data points at
    // freed memory.
    self.teardown();
    delete &self;
}

bool ClapInstance::activate (const clap_plugin* p, double sampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    auto& self = of (p);

    // The core refuses an unusable rate or length, and a second activation.
    if (!self.allows (Entry::activate) || self.core == nullptr ||
        maxFrames > (std::uint32_t) std::numeric_limits<int>::max() ||
        !self.core->activate (sampleRate, (int) maxFrames))
        return false;

    // Only after the core has accepted does the play head take the rate, so a refused activation
    // leaves it at the previous one. A maxFrames above INT_MAX, such as 3000000000, is refused
    // instead of wrapping negative in the int cast.
    self.playHead.setSampleRate (sampleRate);
    return true;
}

void ClapInstance::deactivate (const clap_plugin* p)
{
    if (of (p).allows (Entry::deactivate) && of (p).core != nullptr)
        of (p).core->deactivate();
}

bool ClapInstance::startProcessing (const clap_plugin* p)
{
    auto& self = of (p);

    // Before init there is nothing to start, so the call fails whatever the misuse check says.
    if (self.core == nullptr)
        return false;

    if (self.allows (Entry::startProcessing))
        self.core->setProcessing (true);

    // Refused, it answers whether processing goes on (a second start: it does).
    return self.core->isProcessing();
}

void ClapInstance::stopProcessing (const clap_plugin* p)
{
    if (of (p).allows (Entry::stopProcessing) && of (p).core != nullptr)
        of (p).core->setProcessing (false);
}

void ClapInstance::reset (const clap_plugin* p)
{
    if (of (p).allows (Entry::reset) && of (p).core != nullptr)
        of (p).core->reset();
}

clap_process_status ClapInstance::process (const clap_plugin* p, const clap_process* data)
{
    auto& self = of (p);
    // A null process struct is answered with an error without ever reaching processBlock.
    return self.allows (Entry::process) && data != nullptr && self.core != nullptr ? self.processBlock (*data)
                                                                                   : CLAP_PROCESS_ERROR;
}

void ClapInstance::onMainThread (const clap_plugin* p)
{
    auto& self = of (p);

    if (!self.allows (Entry::onMainThread))
        return;

    // Cleared before dispatching, so a value the audio thread sets during the dispatch makes
    // requestMainThread see false and ask for another callback instead of being lost.
    self.callbackPending.store (false);

    if (self.core != nullptr)
        self.core->getBridge().dispatchHostChanges();

    // Lets the editor pick up any change to JUCE's descriptors that was made off the main thread.
    if (self.gui != nullptr)
        self.gui->onMainThread();
}

const void* ClapInstance::getExtension (const clap_plugin* p, const char* id)
{
    auto& self = of (p);

    if (!self.allows (Entry::getExtension) || id == nullptr)
        return nullptr;

    // Ids are compared as exact strings; an unknown id gives null.
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
        return &audioPortsConfigExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
        return &tailExtension;
    // Offered to every host (Qtractor asks an instance its scanner made, which drives nothing, and
    // offers no editor when it sees none); `create` refuses where the loop could not run.
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return self.gui != nullptr ? &ClapGui::extension : nullptr;
    // The timer and descriptor tables are offered only together with the editor, since they call
    // into the same ClapGui.
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return self.gui != nullptr ? &ClapGui::timerExtension : nullptr;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return self.gui != nullptr ? &ClapGui::fdExtension : nullptr;

    return nullptr;
}

//==============================================================================
bool ClapInstance::initialise()
{
    // Host extensions are fetched here rather than in the constructor, because a plug-in may only
    // ask for them from init on.
    hostParams = hostExtension<clap_host_params> (host, CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state> (host, CLAP_EXT_STATE);
    hostLog = hostExtension<clap_host_log> (host, CLAP_EXT_LOG);

    // The core comes first because the out events and the editor take its bridge and processor by
    // reference.
    core = std::make_unique<formats::FormatCore>();
    core->setPlayHead (&playHead);

    // While processing, the next block takes the changes anyway.
    outEvents = std::make_unique<ClapOutEvents> (core->getBridge(),
                                                 [this]
                                                 {
                                                     // When not processing, a change has to be pushed
                                                     // through request_flush, which makes the host call
                                                     // params.flush.
                                                     if (!core->isProcessing() && hostParams != nullptr &&
                                                         hostParams->request_flush != nullptr)
                                                         hostParams->request_flush (host);
                                                 });

    gui = std::make_unique<ClapGui> (host, core->getProcessor(), core->getBridge());

    // Pattern edits come from the editor, on the main thread, as mark_dirty must.
    core->onStateChanged = [this]
    {
        if (hostState != nullptr && hostState->mark_dirty != nullptr)
            hostState->mark_dirty (host);
    };

    // Always succeeds; the caller's refusal paths are handled in init.
    return true;
}

void ClapInstance::teardown()
{
    // Does nothing on an instance that was never initialised, and since core is reset at the end,
    // a second call does nothing either.
    if (core == nullptr)
        return;

    // The core is deactivated even when the host left it active before destroying the instance.
    core->deactivate();

    // The editor first: closing it gives JUCE's loop back to JUCE's own thread, which may then
    // run timers and async updates of the processor until the core frees it under its hold.
    // The out events leave the parameters' listeners before that (a listener is removed under
    // the lock that parameter calls its listeners under).
    gui.reset();
    outEvents.reset();
    core.reset();
}

void ClapInstance::requestMainThread() noexcept
{
    // Only the first request since the last onMainThread reaches the host: a hundred parameter
    // events in one block make one request_callback.
    if (!callbackPending.exchange (true) && host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapInstance::applyParamEvent (const clap_event_header& header) noexcept
{
    // Only core-space value events large enough to be read as clap_event_param_value are accepted.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE ||
        header.size < sizeof (clap_event_param_value))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value&> (header);
    const auto index = indexOfId (event.param_id);

    // Unknown parameter ids are dropped.
    if (index < 0)
        return;

    auto& bridge = core->getBridge();

    // When the value cannot be converted, the event is dropped and no callback is requested.
    if (const auto plain = plainFromClap (index, bridge.parameter (index), event.value))
    {
        bridge.setFromHost (index, *plain);
        requestMainThread();
    }
}

void ClapInstance::log (std::int32_t severity, const char* message) const noexcept
{
    if (hostLog != nullptr && hostLog->log != nullptr)
        hostLog->log (host, severity, message);
}

//==============================================================================
clap_process_status ClapInstance::processBlock (const clap_process& data) noexcept
{
    // A core that is not active, or a first output port with no buffer or no channels, gives an
    // error for the whole block.
    if (!core->isActive() || data.audio_outputs_count < 1 || data.audio_outputs == nullptr ||
        data.audio_outputs[0].data32 == nullptr || data.audio_outputs[0].channel_count < 1)
        return CLAP_PROCESS_ERROR;

    const auto channels = (std::uint32_t) core->numChannels();

    const auto numSamples =
        (int) std::min<std::uint32_t> (data.frames_count, (std::uint32_t) std::numeric_limits<int>::max());
    const auto& out = data.audio_outputs[0];
    const clap_audio_buffer* in = data.audio_inputs_count >= 1 && data.audio_inputs != nullptr &&
                                          data.audio_inputs[0].data32 != nullptr &&
                                          data.audio_inputs[0].channel_count >= 1
                                      ? &data.audio_inputs[0]
                                      : nullptr;

    // Only the channels the host passed are touched: one input feeds both sides, one output
    // takes the left.
    const float* inputs[2] = {in != nullptr ? in->data32[0] : nullptr,
                              in != nullptr ? in->data32[std::min<std::uint32_t> (1, in->channel_count - 1)] : nullptr};
    // The right output is written only when both the host's port and the core have two channels;
    // otherwise only the left is handed to the core.
    float* outputs[2] = {out.data32[0], out.channel_count >= 2 && channels >= 2 ? out.data32[1] : nullptr};

    // The block's transport is placed at offset 0 before any event moves it.
    playHead.setTransport (data.transport, 0);

    auto runUpTo = [&] (int& start, int end)
    {
        // Handles events at or before the current start, including events out of order, which add
        // no piece.
        if (end <= start)
            return;

        const float* pieceIn[2] = {inputs[0] != nullptr ? inputs[0] + start : nullptr,
                                   inputs[1] != nullptr ? inputs[1] + start : nullptr};
        // The piece pointers are offset by start, so the core always sees its piece starting at
        // index 0.
        float* pieceOut[2] = {outputs[0] != nullptr ? outputs[0] + start : nullptr,
                              outputs[1] != nullptr ? outputs[1] + start : nullptr};
        // Places the play head at the piece's offset so that the piece gets its own position.
        playHead.moveTo (start);
        core->process (pieceIn, pieceOut, end - start, false);
        start = end;
    };

    int start = 0;
    const auto* events = data.in_events;
    // An event list that lacks size or get is treated as empty.
    const auto numEvents =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;

    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        // A transport event is used only when it is large enough to read as clap_event_transport.
        const auto isTransport = header->type == CLAP_EVENT_TRANSPORT && header->size >= sizeof (clap_event_transport);

        if (!isTransport && header->type != CLAP_EVENT_PARAM_VALUE)
            continue;

        // Split here unless the piece so far would be shorter than the floor: then the event
        // applies from the current piece's start.
        const auto at = std::min ((int) std::min<std::uint32_t> (header->time, (std::uint32_t) numSamples), numSamples);

        // With minimumPiece 32 and start 0, an event at 20 does not split, so it applies from
        // sample 0; a later event at 100 runs samples 0 to 100 first.
        if (at - start >= minimumPiece)
            runUpTo (start, at);

        if (isTransport)
            playHead.setTransport (reinterpret_cast<const clap_event_transport*> (header), at);
        else
            applyParamEvent (*header);
    }

    // The last piece can be shorter than minimumPiece: with a split at 500 in a 512-sample block,
    // it runs 12 samples.
    runUpTo (start, numSamples);
    // The plug-in's own parameter changes and gestures are sent on every block.
    outEvents->drainInto (data.out_events);

    // Channels past the ports' are left silent.
    for (std::uint32_t ch = channels; ch < out.channel_count; ++ch)
        if (out.data32[ch] != nullptr)
            std::fill (out.data32[ch], out.data32[ch] + numSamples, 0.0f);

    // Every block that gets this far asks to keep processing.
    return CLAP_PROCESS_CONTINUE;
}

} // namespace nebrisk::clap
