#include "ClapInstance.h"
#include "ClapParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace nebrisk::clap
{
namespace
{
constexpr clap_id inputPortId = 32768;
constexpr clap_id outputPortId = 1;

// The configurations' IDs are their channel counts.
constexpr std::uint32_t numPortConfigs = 2;
constexpr int channelsOfConfig (std::uint32_t index) noexcept
{
    return index == 0 ? 2 : 1;
}

using Entry = ClapMisuse::Entry;

template <typename Ext>
const Ext* hostExtension (const clap_host* host, const char* id) noexcept
{
    return host->get_extension != nullptr ? static_cast<const Ext*> (host->get_extension (host, id)) : nullptr;
}
} // namespace

ClapInstance::ClapInstance (const clap_host* h, const clap_plugin_descriptor* descriptor)
    : host (h)
    , misuse (h)
{
    clapPlugin.desc = descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = [] (const clap_plugin* p) { return of (p).init(); };
    clapPlugin.destroy = [] (const clap_plugin* p) { of (p).destroy(); };
    clapPlugin.activate = [] (const clap_plugin* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    { return of (p).allows (Entry::activate) && of (p).activate (rate, minFrames, maxFrames); };
    clapPlugin.deactivate = [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::deactivate))
            of (p).deactivate();
    };
    // Refused, it answers whether processing goes on (a second start: it does).
    clapPlugin.start_processing = [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::startProcessing))
            of (p).processing.store (true);
        return of (p).processing.load();
    };
    clapPlugin.stop_processing = [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::stopProcessing))
            of (p).processing.store (false);
    };
    clapPlugin.reset = [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::reset))
            of (p).reset();
    };
    clapPlugin.process = [] (const clap_plugin* p, const clap_process* data)
    { return of (p).allows (Entry::process) && data != nullptr ? of (p).process (*data) : CLAP_PROCESS_ERROR; };
    clapPlugin.get_extension = [] (const clap_plugin* p, const char* id)
    { return of (p).allows (Entry::getExtension) ? of (p).extension (id) : nullptr; };
    clapPlugin.on_main_thread = [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::onMainThread))
            of (p).onMainThread();
    };
}

bool ClapInstance::init()
{
    if (!misuse.allowsInit())
        return processor != nullptr;

    hostParams = hostExtension<clap_host_params> (host, CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state> (host, CLAP_EXT_STATE);
    hostLog = hostExtension<clap_host_log> (host, CLAP_EXT_LOG);

    runtime = std::make_unique<formats::JuceRuntime>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor = std::make_unique<RavokDistortionProcessor>();
    processor->enableAllBuses();
    bridge = std::make_unique<formats::HostValueBridge> (*processor, processor->parameters);
    runner = std::make_unique<formats::ProcessRunner> (*processor);
    processor->setPlayHead (&playHead);

    // While processing, the next block takes the changes anyway.
    outEvents = std::make_unique<ClapOutEvents> (*bridge,
                                                 [this]
                                                 {
                                                     if (!processing.load() && hostParams != nullptr &&
                                                         hostParams->request_flush != nullptr)
                                                         hostParams->request_flush (host);
                                                 });

    gui = std::make_unique<ClapGui> (host, *processor, *bridge);
    processor->addListener (this);

    return true;
}

void ClapInstance::destroy()
{
    // Said, never refused: an instance not freed would leak.
    allows (Entry::destroy);

    if (active)
        deactivate();

    // The editor first: closing it gives JUCE's loop back to JUCE's own thread, which may then
    // run timers and async updates of the processor until the hold below.
    gui.reset();

    if (processor != nullptr)
    {
        const formats::MessageThreadHold hold;
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
        outEvents.reset();
        runner.reset();
        bridge.reset();
        processor.reset();
    }

    // Last, outside the hold: the last runtime stops JUCE's thread and waits for it.
    runtime.reset();
    delete this;
}

bool ClapInstance::activate (double sampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    if (processor == nullptr || active || !std::isfinite (sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6 ||
        maxFrames < 1 || maxFrames > (std::uint32_t) std::numeric_limits<int>::max())
        return false;

    playHead.setSampleRate (sampleRate);
    runner->prepare (sampleRate, (int) maxFrames);
    active = true;
    return true;
}

void ClapInstance::deactivate()
{
    if (!active)
        return;

    processor->releaseResources();
    active = false;
}

void ClapInstance::reset() noexcept
{
    if (active)
        processor->clearSignalState();
}

void ClapInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Pattern edits come from the editor, on the main thread, as mark_dirty must.
    if (details.nonParameterStateChanged && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

void ClapInstance::requestMainThread() noexcept
{
    if (!callbackPending.exchange (true) && host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapInstance::onMainThread()
{
    callbackPending.store (false);

    if (bridge != nullptr)
        bridge->dispatchHostChanges();

    if (gui != nullptr)
        gui->onMainThread();
}

void ClapInstance::applyParamEvent (const clap_event_header& header) noexcept
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE ||
        header.size < sizeof (clap_event_param_value))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value&> (header);
    const auto index = indexOfId (event.param_id);

    if (index < 0)
        return;

    if (const auto plain = plainFromClap (index, bridge->parameter (index), event.value))
    {
        bridge->setFromHost (index, *plain);
        requestMainThread();
    }
}

void ClapInstance::applyHostValues (const clap_input_events* in) noexcept
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    for (std::uint32_t i = 0, n = in->size (in); i < n; ++i)
        if (const auto* header = in->get (in, i))
            applyParamEvent (*header);
}

clap_process_status ClapInstance::process (const clap_process& data) noexcept
{
    if (!active || data.audio_outputs_count < 1 || data.audio_outputs == nullptr ||
        data.audio_outputs[0].data32 == nullptr || data.audio_outputs[0].channel_count < 1)
        return CLAP_PROCESS_ERROR;

    const auto channels = (std::uint32_t) runner->numChannels();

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
    float* outputs[2] = {out.data32[0], out.channel_count >= 2 && channels >= 2 ? out.data32[1] : nullptr};

    playHead.setTransport (data.transport, 0);

    auto runUpTo = [&] (int& start, int end)
    {
        if (end <= start)
            return;

        const float* pieceIn[2] = {inputs[0] != nullptr ? inputs[0] + start : nullptr,
                                   inputs[1] != nullptr ? inputs[1] + start : nullptr};
        float* pieceOut[2] = {outputs[0] != nullptr ? outputs[0] + start : nullptr,
                              outputs[1] != nullptr ? outputs[1] + start : nullptr};
        playHead.moveTo (start);
        runner->process (pieceIn, pieceOut, end - start, false);
        start = end;
    };

    int start = 0;
    const auto* events = data.in_events;
    const auto numEvents =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;

    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        const auto isTransport = header->type == CLAP_EVENT_TRANSPORT && header->size >= sizeof (clap_event_transport);

        if (!isTransport && header->type != CLAP_EVENT_PARAM_VALUE)
            continue;

        // Split here unless the piece so far would be shorter than the floor: then the event
        // applies from the current piece's start.
        const auto at = std::min ((int) std::min<std::uint32_t> (header->time, (std::uint32_t) numSamples), numSamples);

        if (at - start >= minimumPiece)
            runUpTo (start, at);

        if (isTransport)
            playHead.setTransport (reinterpret_cast<const clap_event_transport*> (header), at);
        else
            applyParamEvent (*header);
    }

    runUpTo (start, numSamples);
    outEvents->drainInto (data.out_events);

    // Channels past the ports' are left silent.
    for (std::uint32_t ch = channels; ch < out.channel_count; ++ch)
        if (out.data32[ch] != nullptr)
            std::fill (out.data32[ch], out.data32[ch] + numSamples, 0.0f);

    return CLAP_PROCESS_CONTINUE;
}

//==============================================================================
bool ClapInstance::paramInfo (std::uint32_t index, clap_param_info* info) const noexcept
{
    if (info == nullptr || index >= (std::uint32_t) params::numParameters || bridge == nullptr)
        return false;

    describe ((int) index, bridge->parameter ((int) index), *info);
    return true;
}

bool ClapInstance::paramValue (clap_id id, double* value) const noexcept
{
    const auto index = indexOfId (id);

    if (value == nullptr || index < 0 || bridge == nullptr)
        return false;

    *value = clapFromPlain (index, bridge->parameter (index), bridge->plainValue (index));
    return true;
}

bool ClapInstance::valueToText (clap_id id, double value, char* buffer, std::uint32_t capacity) const noexcept
{
    const auto index = indexOfId (id);

    if (buffer == nullptr || capacity == 0 || index < 0 || bridge == nullptr)
        return false;

    const auto text = textOf (index, bridge->parameter (index), value);

    if (text.isEmpty())
        return false;

    // Cut at a character, not inside one.
    const auto utf8 = text.toRawUTF8();
    auto length = std::min<std::size_t> (std::strlen (utf8), capacity - 1);

    while (length > 0 && (((unsigned char) utf8[length]) & 0xc0) == 0x80)
        --length;

    std::memcpy (buffer, utf8, length);
    buffer[length] = '\0';
    return true;
}

bool ClapInstance::textToValue (clap_id id, const char* text, double* value) const noexcept
{
    const auto index = indexOfId (id);

    if (text == nullptr || value == nullptr || index < 0 || bridge == nullptr)
        return false;

    const auto parsed = valueOfText (index, bridge->parameter (index), juce::String::fromUTF8 (text));

    if (!parsed)
        return false;

    *value = *parsed;
    return true;
}

//==============================================================================
int ClapInstance::numChannels() const noexcept
{
    return processor != nullptr ? formats::ProcessRunner::channelsOf (*processor) : formats::ProcessRunner::maxChannels;
}

bool ClapInstance::portInfo (std::uint32_t index, bool isInput, clap_audio_port_info* info) const noexcept
{
    if (index != 0 || info == nullptr)
        return false;

    const auto channels = numChannels();
    *info = {};
    info->id = isInput ? inputPortId : outputPortId;
    std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = (std::uint32_t) channels;
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info->in_place_pair = isInput ? outputPortId : inputPortId;
    return true;
}

bool ClapInstance::portConfig (std::uint32_t index, clap_audio_ports_config* config) const noexcept
{
    if (index >= numPortConfigs || config == nullptr)
        return false;

    const auto channels = channelsOfConfig (index);
    const auto* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    *config = {};
    config->id = (clap_id) channels;
    std::snprintf (config->name, sizeof (config->name), "%s", channels == 1 ? "Mono" : "Stereo");
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = (std::uint32_t) channels;
    config->main_input_port_type = type;
    config->has_main_output = true;
    config->main_output_channel_count = (std::uint32_t) channels;
    config->main_output_port_type = type;
    return true;
}

bool ClapInstance::selectPortConfig (clap_id id)
{
    if (processor == nullptr || active || (id != 1 && id != 2))
        return false;

    const auto set = id == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor->setBusesLayout (layout);
}

//==============================================================================
bool ClapInstance::saveState (const clap_ostream* stream) noexcept
{
    if (stream == nullptr || stream->write == nullptr || processor == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    std::uint64_t done = 0;

    while (done < block.getSize())
    {
        const auto written = stream->write (stream, bytes + done, block.getSize() - done);

        // A stream that takes nothing would loop forever: it counts as failed.
        if (written <= 0 || (std::uint64_t) written > block.getSize() - done)
            return false;

        done += (std::uint64_t) written;
    }

    return true;
}

bool ClapInstance::loadState (const clap_istream* stream) noexcept
{
    if (stream == nullptr || stream->read == nullptr || processor == nullptr)
        return false;

    juce::MemoryBlock block;
    char chunk[4096];

    for (;;)
    {
        const auto got = stream->read (stream, chunk, sizeof (chunk));

        if (got == 0)
            break;

        if (got < 0 || (std::uint64_t) got > sizeof (chunk))
        {
            log (CLAP_LOG_WARNING, "Nebrisk Tessit: the state stream failed; the state is left as it was");
            return false;
        }

        if (block.getSize() + (std::uint64_t) got > maximumStateBytes)
        {
            log (CLAP_LOG_WARNING, "Nebrisk Tessit: the state is too long to be ours; the state is left as it was");
            return false;
        }

        block.append (chunk, (std::size_t) got);
    }

    // The host rescans the values a state sets: they are not sent back as changes.
    const ClapOutEvents::Muted muted (*outEvents);

    if (block.isEmpty() || !processor->restoreState (block.getData(), (int) block.getSize()))
    {
        log (CLAP_LOG_WARNING,
             "Nebrisk Tessit: the state is not one of ours or is damaged; the state is left as it was");
        return false;
    }

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

void ClapInstance::log (std::int32_t severity, const char* message) const noexcept
{
    if (hostLog != nullptr && hostLog->log != nullptr)
        hostLog->log (host, severity, message);
}

//==============================================================================
const clap_plugin_params ClapInstance::paramsExtension{
    [] (const clap_plugin* p)
    { return of (p).allows (Entry::paramsCount) ? (std::uint32_t) params::numParameters : 0u; },
    [] (const clap_plugin* p, std::uint32_t i, clap_param_info* info)
    { return of (p).allows (Entry::paramsGetInfo) && of (p).paramInfo (i, info); },
    [] (const clap_plugin* p, clap_id id, double* value)
    { return of (p).allows (Entry::paramsGetValue) && of (p).paramValue (id, value); },
    [] (const clap_plugin* p, clap_id id, double value, char* buffer, std::uint32_t capacity)
    { return of (p).allows (Entry::paramsValueToText) && of (p).valueToText (id, value, buffer, capacity); },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value)
    { return of (p).allows (Entry::paramsTextToValue) && of (p).textToValue (id, text, value); },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        if (of (p).allows (Entry::paramsFlush) && of (p).bridge != nullptr)
        {
            of (p).applyHostValues (in);
            of (p).outEvents->drainInto (out);
        }
    },
};

const clap_plugin_state ClapInstance::stateExtension{
    [] (const clap_plugin* p, const clap_ostream* stream)
    { return of (p).allows (Entry::stateSave) && of (p).saveState (stream); },
    [] (const clap_plugin* p, const clap_istream* stream)
    { return of (p).allows (Entry::stateLoad) && of (p).loadState (stream); },
};

const clap_plugin_audio_ports ClapInstance::audioPortsExtension{
    [] (const clap_plugin* p, bool) { return of (p).allows (Entry::audioPortsCount) ? 1u : 0u; },
    [] (const clap_plugin* p, std::uint32_t index, bool isInput, clap_audio_port_info* info)
    { return of (p).allows (Entry::audioPortsGet) && of (p).portInfo (index, isInput, info); },
};

const clap_plugin_audio_ports_config ClapInstance::audioPortsConfigExtension{
    [] (const clap_plugin* p) { return of (p).allows (Entry::portsConfigCount) ? numPortConfigs : 0u; },
    [] (const clap_plugin* p, std::uint32_t index, clap_audio_ports_config* config)
    { return of (p).allows (Entry::portsConfigGet) && of (p).portConfig (index, config); },
    [] (const clap_plugin* p, clap_id id)
    { return of (p).allows (Entry::portsConfigSelect) && of (p).selectPortConfig (id); },
};

const clap_plugin_latency ClapInstance::latencyExtension{
    [] (const clap_plugin* p)
    {
        auto& self = of (p);
        return self.allows (Entry::latencyGet) && self.processor != nullptr
                   ? (std::uint32_t) std::max (0, self.processor->getLatencySamples())
                   : 0u;
    },
};

const clap_plugin_tail ClapInstance::tailExtension{
    [] (const clap_plugin* p)
    {
        auto& self = of (p);

        if (!self.allows (Entry::tailGet) || self.processor == nullptr)
            return 0u;

        const auto samples = self.processor->getTailLengthSeconds() * self.processor->getSampleRate();
        return (std::uint32_t) juce::jlimit (0.0, (double) INT32_MAX, std::ceil (samples));
    },
};

const clap_plugin_gui ClapInstance::guiExtension{
    [] (const clap_plugin* p, const char* api, bool isFloating)
    {
        return of (p).allows (Entry::guiIsApiSupported) && api != nullptr &&
               std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
    },
    [] (const clap_plugin* p, const char** api, bool* isFloating)
    {
        if (!of (p).allows (Entry::guiGetPreferredApi) || api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool isFloating)
    {
        auto& self = of (p);

        if (!self.allows (Entry::guiCreate))
            return false;

        if (!ClapGui::hostCanDrive (self.host))
        {
            self.log (CLAP_LOG_WARNING, "Nebrisk Tessit: the host offers neither timer-support nor posix-fd-support, "
                                        "so the editor could not run; it is not opened");
            return false;
        }

        return self.gui->create (api, isFloating);
    },
    [] (const clap_plugin* p)
    {
        if (of (p).allows (Entry::guiDestroy))
            of (p).gui->destroy();
    },
    [] (const clap_plugin* p, double scale)
    { return of (p).allows (Entry::guiSetScale) && of (p).gui->setScale (scale); },
    [] (const clap_plugin* p, std::uint32_t* w, std::uint32_t* h)
    { return of (p).allows (Entry::guiGetSize) && of (p).gui->getSize (w, h); },
    // Neither resizable nor floating: these refuse in any case, after the check.
    [] (const clap_plugin* p)
    {
        of (p).allows (Entry::guiCanResize);
        return false;
    },
    [] (const clap_plugin* p, clap_gui_resize_hints*)
    {
        of (p).allows (Entry::guiGetResizeHints);
        return false;
    },
    [] (const clap_plugin* p, std::uint32_t* w, std::uint32_t* h)
    { return of (p).allows (Entry::guiAdjustSize) && of (p).gui->getSize (w, h); },
    [] (const clap_plugin* p, std::uint32_t w, std::uint32_t h)
    { return of (p).allows (Entry::guiSetSize) && of (p).gui->setSize (w, h); },
    [] (const clap_plugin* p, const clap_window* window)
    { return of (p).allows (Entry::guiSetParent) && of (p).gui->setParent (window); },
    [] (const clap_plugin* p, const clap_window*)
    {
        of (p).allows (Entry::guiSetTransient);
        return false;
    },
    [] (const clap_plugin* p, const char*) { of (p).allows (Entry::guiSuggestTitle); },
    [] (const clap_plugin* p) { return of (p).allows (Entry::guiShow) && of (p).gui->show(); },
    [] (const clap_plugin* p) { return of (p).allows (Entry::guiHide) && of (p).gui->hide(); },
};

const clap_plugin_timer_support ClapInstance::timerExtension{
    [] (const clap_plugin* p, clap_id id)
    {
        if (of (p).allows (Entry::onTimer) && of (p).gui != nullptr)
            of (p).gui->onTimer (id);
    },
};

const clap_plugin_posix_fd_support ClapInstance::fdExtension{
    [] (const clap_plugin* p, int fd, clap_posix_fd_flags_t flags)
    {
        if (of (p).allows (Entry::onFd) && of (p).gui != nullptr)
            of (p).gui->onFd (fd, flags);
    },
};

const void* ClapInstance::extension (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;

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
        return gui != nullptr ? &guiExtension : nullptr;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return gui != nullptr ? &timerExtension : nullptr;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return gui != nullptr ? &fdExtension : nullptr;

    return nullptr;
}
} // namespace nebrisk::clap
