/*
 * Owns one plug-in instance loaded from a CLAP module and runs the actions on it. The constructor
 * loads the module and probes the entry and factory with unknown IDs and indexes. It then creates
 * the plug-in and requires four extensions, throwing a Failure at the first problem. Parameter
 * settings made outside a render wait in `pending`: a state action sends them through a flush, or
 * a render delivers them at the start of its next block. Timed settings are kept for every later
 * render. Each render selects a port configuration, activates, then deliberately misuses a port
 * select while active. It then processes the input in blocks on this thread or a second one and
 * deactivates. Last, it checks the canary buffer and the audio-thread counters before writing the
 * output.
 */
#include "Session.h"

#include "Editor.h"
#include "Failure.h"
#include "PluginAccess.h"
#include "TextChecks.h"
#include "Wav.h"

#if NEBRISK_CLAP_HOST_GUARD
#include "AudioThreadGuard.h"
#endif

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

namespace nebrisk::claphost
{
namespace
{
// The plug-in's process must not allocate, lock or wait.
#if NEBRISK_CLAP_HOST_GUARD
void enterProcess() noexcept
{
    // These calls bracket only the plug-in's reset and process calls, so the guard counts nothing
    // that the host itself does between blocks.
    nebrisk::rt::enterAudioCallback();
}
void exitProcess() noexcept
{
    nebrisk::rt::exitAudioCallback();
}

void checkAudioThread()
{
    // Locks are reported, not refused: the shared process runner tries the processor's
    // callback lock once a piece (it never waits on it), and the guard counts a try as a lock.
    const auto counts = nebrisk::rt::counts();
    // Any allocation or wait during those calls fails the run. Lock tries only appear in the
    // printed report.
    if (counts.allocations() + counts.waits > 0)
        throw Failure{"the plug-in's process did what an audio thread must not: " + nebrisk::rt::describe (counts)};
    std::cout << "audio thread: no allocation or wait over " << counts.callbacks << " blocks (" << counts.locks
              << " lock tries)\n";
}
#else
// Without the guard, the brackets do nothing and the audio-thread check is silently skipped.
void enterProcess() noexcept {}
void exitProcess() noexcept {}
void checkAudioThread() {}
#endif
} // namespace

// The host's timer and fd support are recorded before the module is opened, so the plug-in sees
// them from its first query.
Session::Session (const std::string& path, bool offerTimers, bool offerFds)
{
    host.offerTimers = offerTimers;
    host.offerFds = offerFds;
    // RTLD_NOW: a missing symbol shows up here rather than in the middle of a run.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw Failure{std::string ("cannot load: ") + dlerror()};

    // The entry must exist, match a compatible CLAP version and accept init. Only after that does
    // the destructor owe it a deinit.
    entry = static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry"));
    if (entry == nullptr || !clap_version_is_compatible (entry->clap_version) || !entry->init (path.c_str()))
        throw Failure{"no usable clap_entry"};
    entryInitialised = true;

    factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
        throw Failure{"the factory does not offer exactly one plug-in"};
    // The factory is probed with an unknown ID, and with index 1 and an unknown plug-in ID below.
    // Each probe must return null.
    if (entry->get_factory ("no.such.factory") != nullptr)
        throw Failure{"the entry answers an unknown factory ID"};

    descriptor = factory->get_plugin_descriptor (factory, 0);
    if (factory->get_plugin_descriptor (factory, 1) != nullptr ||
        factory->create_plugin (factory, &host.host, "no.such.plugin") != nullptr)
        throw Failure{"the factory answers an index or ID it does not have"};

    // The instance is created from the descriptor's own ID, the only one that the checks above
    // allow.
    plugin = factory->create_plugin (factory, &host.host, descriptor->id);
    if (plugin == nullptr || !plugin->init (plugin))
        throw Failure{"the plug-in did not initialise"};

    paramsExt = extensionOf<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    stateExt = extensionOf<clap_plugin_state> (plugin, CLAP_EXT_STATE);
    portsExt = extensionOf<clap_plugin_audio_ports> (plugin, CLAP_EXT_AUDIO_PORTS);
    portsConfigExt = extensionOf<clap_plugin_audio_ports_config> (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
    // All four extensions are required. The later actions call them without testing for null.
    if (paramsExt == nullptr || stateExt == nullptr || portsExt == nullptr || portsConfigExt == nullptr)
        throw Failure{"the plug-in lacks the params, state, audio-ports or audio-ports-config extension"};
    // Runs any callbacks that init requested, on this thread, which serves as the main thread.
    host.runMainThreadCallbacks (plugin);
}

// Releases in reverse order of acquiring. The plug-in's code lives in the library, so the instance
// is destroyed and the entry deinitialised before dlclose.
Session::~Session()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);
    if (entryInitialised)
        entry->deinit();
    if (library != nullptr)
        dlclose (library);
}

void Session::describe()
{
    std::cout << "id " << descriptor->id << "\nname " << descriptor->name << "\nfeatures";
    // The features array ends at a null entry. A null array prints no features.
    for (auto* f = descriptor->features; f != nullptr && *f != nullptr; ++f)
        std::cout << " " << *f;
    std::cout << "\n";

    for (const char* ext : {"clap.latency", "clap.tail"})
        std::cout << "extension " << ext << (plugin->get_extension (plugin, ext) != nullptr ? " yes" : " no") << "\n";

    // Prints each input port and then each output port, in index order.
    for (const bool isInput : {true, false})
        for (uint32_t i = 0; i < portsExt->count (plugin, isInput); ++i)
        {
            clap_audio_port_info info{};
            portsExt->get (plugin, i, isInput, &info);
            std::cout << (isInput ? "input " : "output ") << info.id << " " << info.channel_count << " "
                      << info.port_type << " pair " << info.in_place_pair << " " << info.name << "\n";
        }

    for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
    {
        const auto info = paramInfo (plugin, paramsExt, i);
        // The fields are separated by " | " so that a parameter name containing spaces stays on
        // its own field. The flags come last as words.
        std::cout << "param " << info.id << " | " << info.name << " | " << info.min_value << " | " << info.max_value
                  << " | " << info.default_value << " |" << ((info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "")
                  << ((info.flags & CLAP_PARAM_IS_ENUM) ? " enum" : "")
                  << ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "") << "\n";
    }
}

void Session::checkTexts()
{
    checkParameterTexts (plugin, paramsExt);
}

void Session::editor (double scale, bool gestures)
{
    checkEditor (plugin, paramsExt, host, scale, gestures);
}

// A sample below zero means "now": the event goes into pending at offset 0. Otherwise it is kept
// as a timed setting.
void Session::set (const std::string& nameAndText, int64_t sample)
{
    // The text splits at the first '='. For example, "Mix=50=x" gives the name "Mix" and the text
    // "50=x".
    const auto eq = nameAndText.find ('=');
    if (eq == std::string::npos)
        throw Failure{"--set wants NAME=TEXT"};
    const auto name = nameAndText.substr (0, eq);
    const auto text = nameAndText.substr (eq + 1);

    for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
    {
        const auto info = paramInfo (plugin, paramsExt, i);
        // Matches the plug-in's display name exactly. The first parameter with that name wins.
        if (name != info.name)
            continue;

        double value = 0.0;
        // The plug-in turns the text into a value here, so the host never needs to know the
        // parameter's units.
        if (!paramsExt->text_to_value (plugin, info.id, text.c_str(), &value))
            throw Failure{"the plug-in cannot read '" + text + "' for " + name};

        if (sample < 0)
            pending.events.push_back (paramEvent (info.id, value, 0));
        else
            timed.push_back ({sample, info.id, value});
        return;
    }

    throw Failure{"no parameter named '" + name + "'"};
}

// Pending settings are flushed first so that the saved state includes them.
void Session::saveState (const std::string& path, StreamMode mode)
{
    flushPending();
    WriteStream out{mode, {}};
    const auto saved = stateExt->save (plugin, &out.stream);

    // A stream set to fail is only a test of the plug-in's reply. Either answer is printed and
    // nothing is written to the file.
    if (mode.failAfter >= 0)
    {
        std::cout << (saved ? "failing save reported as saved" : "failing save refused") << "\n";
        return;
    }

    if (!saved)
        throw Failure{"the plug-in did not save its state"};
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (out.bytes.data()), (std::streamsize) out.bytes.size());
    if (!file)
        throw Failure{"writing '" + path + "' failed"};
}

// A load also flushes first, so pending settings cannot arrive after it and overwrite the loaded
// values.
void Session::loadState (const std::string& path, StreamMode mode)
{
    flushPending();
    std::vector<unsigned char> bytes;

    // An endless stream reads nothing from disk. The empty byte vector only fills the ReadStream's
    // reference.
    if (!mode.endless)
    {
        std::ifstream file (path, std::ios::binary);
        if (!file)
            throw Failure{"cannot read '" + path + "'"};
        bytes.assign ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    }

    ReadStream in{bytes, mode};
    const auto taken = stateExt->load (plugin, &in.stream);
    std::cout << (taken ? "state taken" : "state refused") << "\n";
    host.runMainThreadCallbacks (plugin);

    // A plug-in that took a state must have asked the host to rescan its parameter values by the
    // time its main-thread callbacks have run. The counter is reset for the next load.
    if (taken && host.rescans == 0)
        throw Failure{"a state was taken without asking the host to rescan the values"};
    host.rescans = 0;
}

void Session::render (const std::string& inPath, const std::string& outPath, const RenderSettings& settings)
{
    auto audio = readWav (inPath);
    // Mono and fewer-channels renders both pass one channel. Only mono also selects the mono port
    // configuration.
    const auto given = settings.mono || settings.fewerChannels ? 1 : 2;
    if (audio.channels != given)
        throw Failure{given == 1 ? "the input must be mono" : "the input must be stereo"};

    // The port configuration is chosen before activate, because selecting one while active breaks
    // CLAP's rules.
    selectPorts (settings.mono ? 1 : 2);

    const auto blockSize = settings.blockSize;
    if (!plugin->activate (plugin, audio.sampleRate, 1, (uint32_t) blockSize))
        throw Failure{"the plug-in did not activate"};

    // otherPortConfig is the configuration selectPorts did not choose. The select must be refused
    // while the plug-in is active.
    if (portsConfigExt->select (plugin, otherPortConfig))
        throw Failure{"the port configuration changed while the plug-in was active"};
    // That call broke CLAP's rules on purpose: the plug-in says so the first time.
    if (takeMisbehaving ("clap_plugin_audio_ports_config.select") != (selectWhileActiveSaid ? 0u : 1u))
        throw Failure{"the plug-in did not say once that selecting a port configuration while active breaks "
                      "CLAP's rules"};
    // From the second render on, a repeated misbehaving report is not expected, so zero reports
    // are required.
    selectWhileActiveSaid = true;

    // All channels are taken to share the first channel's length.
    const auto frames = (int64_t) audio.data[0].size();
    clap_param_info first{};
    // The first parameter's current value is used so the regular events resend it without changing
    // anything.
    double firstValue = 0.0;
    if (settings.eventsEvery > 0 &&
        (!paramsExt->get_info (plugin, 0, &first) || !paramsExt->get_value (plugin, first.id, &firstValue)))
        throw Failure{"the first parameter has no value"};

    std::vector<float> inL ((size_t) blockSize), inR ((size_t) blockSize);
    float* inputs[2] = {inL.data(), inR.data()};
    auto failed = false;

    // Given one channel, the pointer past it leads to a canary the plug-in must not touch.
    std::vector<float> canary ((size_t) blockSize, 0.25f);
    if (given == 1)
        inputs[1] = canary.data();

    // Captures by reference, so failed can be set on a second thread and is read here after the
    // join.
    auto audioThread = [&]
    {
        // Marks this thread as the audio thread for the host's main-thread checks.
        // start_processing is called on it.
        setInAudioThread (true);
        if (!plugin->start_processing (plugin))
        {
            setInAudioThread (false);
            failed = true;
            return;
        }

        for (int64_t position = 0; position < frames; position += blockSize)
        {
            // The last block is short. For example, 1000 frames with blocks of 512 give 512 and
            // then 488.
            const auto n = (uint32_t) std::min<int64_t> (blockSize, frames - position);
            // Output goes straight into the input file's buffers, which are later written as OUT.
            float* outputs[2] = {audio.data[0].data() + position,
                                 given == 2 ? audio.data[1].data() + position : canary.data()};

            // In-place input is those same output buffers. Otherwise the input is first copied
            // into inL/inR, so the plug-in reads samples it is not overwriting.
            if (!settings.inPlace)
                for (int ch = 0; ch < given; ++ch)
                    std::copy_n (audio.data[(size_t) ch].begin() + position, n, inputs[ch]);

            clap_audio_buffer in{settings.inPlace ? outputs : inputs, nullptr, (uint32_t) given, 0, 0};
            clap_audio_buffer out{outputs, nullptr, (uint32_t) given, 0, 0};

            blockEvents.events.clear();
            const auto transport = transportAt (position, audio.sampleRate, settings.bpm);
            // With midBlockTransport, the transport for this position goes at offset 0 and a
            // second one at the block's middle. process.transport is then left null.
            const auto middle = n / 2;

            if (settings.midBlockTransport)
            {
                blockEvents.add (transport);
                blockEvents.add (transportAt (position + middle, audio.sampleRate, settings.bpm), middle);
            }

            // Pending settings reach only the first block processed after they were made.
            for (auto& e : pending.events)
                blockEvents.add (e);
            pending.events.clear();

            // A timed setting lands in the block containing its sample, at its offset within that
            // block.
            for (const auto& t : timed)
                if (t.sample >= position && t.sample < position + n)
                    blockEvents.add (paramEvent (t.id, t.value, (uint32_t) (t.sample - position)));

            if (settings.eventsEvery > 0)
                for (auto t = (settings.eventsEvery - position % settings.eventsEvery) % settings.eventsEvery; t < n;
                     t += settings.eventsEvery)
                    blockEvents.add (paramEvent (first.id, firstValue, (uint32_t) t));

            // The events come from four sources in no common order, and CLAP wants them sorted by
            // time.
            blockEvents.sortByTime();

            clap_process process{};
            // Steady time is the sample position counted from the start of the render.
            process.steady_time = position;
            process.frames_count = n;
            // transport is a local of this loop pass, so the pointer is valid only during this
            // block's process call.
            process.transport = settings.transport && !settings.midBlockTransport ? &transport : nullptr;
            process.audio_inputs = &in;
            process.audio_outputs = &out;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            process.in_events = &blockEvents.list;
            process.out_events = &discardingOutput;

            enterProcess();
            // Before the first block the signal path is clear anyway: the reset must change
            // nothing, and do nothing an audio thread must not.
            if (settings.resetFirst && position == 0)
                plugin->reset (plugin);
            const auto status = plugin->process (plugin, &process);
            exitProcess();

            // Any process error stops the loop, but stop_processing below still runs.
            if (status == CLAP_PROCESS_ERROR)
            {
                failed = true;
                break;
            }

            // Between blocks, this one thread is the main thread again.
            if (!settings.secondThread)
            {
                setInAudioThread (false);
                host.runMainThreadCallbacks (plugin);
                setInAudioThread (true);
            }
        }

        plugin->stop_processing (plugin);
        setInAudioThread (false);
    };

    // The thread is joined before deactivate, so deactivate and its callbacks run on the main
    // thread.
    if (settings.secondThread)
        std::thread (audioThread).join();
    else
        audioThread();

    plugin->deactivate (plugin);
    host.runMainThreadCallbacks (plugin);

    if (failed)
        throw Failure{"process failed"};
    // Catches writes to the canary: with one channel, a write to output channel 1 lands here.
    if (std::any_of (canary.begin(), canary.end(), [] (float x) { return x != 0.25f; }))
        throw Failure{"the plug-in wrote past the channels it was given"};
    checkAudioThread();
    writeWav (outPath, audio);
}

// Remembers the last configuration whose main output has a different channel count, for render to
// misuse. It selects the first configuration that exactly matches: one input port and one output
// port, both main, with `channels` channels of the matching port type on each.
void Session::selectPorts (int channels)
{
    const auto* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    auto selected = false;
    otherPortConfig = CLAP_INVALID_ID;

    for (uint32_t i = 0; i < portsConfigExt->count (plugin); ++i)
    {
        clap_audio_ports_config config{};
        // A configuration the plug-in cannot describe is skipped.
        if (!portsConfigExt->get (plugin, i, &config))
            continue;
        // If the plug-in refuses the select, the search goes on to later matching configurations.
        if (config.main_output_channel_count != (uint32_t) channels)
            otherPortConfig = config.id;
        else if (!selected && config.input_port_count == 1 && config.output_port_count == 1 && config.has_main_input &&
                 config.has_main_output && config.main_input_channel_count == (uint32_t) channels &&
                 config.main_output_channel_count == (uint32_t) channels &&
                 std::strcmp (config.main_input_port_type, type) == 0 &&
                 std::strcmp (config.main_output_port_type, type) == 0)
            selected = portsConfigExt->select (plugin, config.id);
    }

    if (!selected)
        throw Failure{std::string ("no ") + type + " port configuration could be selected"};

    // After selecting, each direction must report exactly one port with the chosen channel count
    // and type.
    for (const bool isInput : {true, false})
    {
        clap_audio_port_info info{};
        if (portsExt->count (plugin, isInput) != 1 || !portsExt->get (plugin, 0, isInput, &info) ||
            info.channel_count != (uint32_t) channels || info.port_type == nullptr ||
            std::strcmp (info.port_type, type) != 0)
            throw Failure{std::string ("the ports do not report the ") + type + " configuration"};
    }
}

// Pending settings reach the plug-in through the params flush, and any events it sends back are
// discarded.
void Session::flushPending()
{
    if (pending.events.empty())
        return;
    paramsExt->flush (plugin, &pending.list, &discardingOutput);
    pending.events.clear();
    // Runs the callbacks that the flush may have requested.
    host.runMainThreadCallbacks (plugin);
}
} // namespace nebrisk::claphost
