// nebrisk-clap-host: a small CLAP host for tests, on our declarations of the CLAP interface alone
// (no JUCE, so nothing of the plug-in's own code helps it). It loads a .clap, creates its one
// plug-in and runs the actions of the command line in order: settings through parameter events
// (also at a given sample), state saved and loaded through hostile streams, offline renders of
// a WAV file with or without a transport, checks of parameter texts, module reloads. It holds
// the plug-in to the threads CLAP's rules give the host's functions, and offers thread-check so
// that the plug-in can hold it to its own.

#include "Abi.h"
#include "WindowManagerAtoms.h"

#if NEBRISK_CLAP_HOST_GUARD
#include "AudioThreadGuard.h"
#endif

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const usage =
    "usage: nebrisk-clap-host PLUGIN.clap ACTION...\n"
    "Runs the actions in order on the plug-in's one instance:\n"
    "  --describe               print the descriptor, audio ports and parameters (with their IDs)\n"
    "  --check-texts            every parameter's text round trip, garbage refused, tiny buffers\n"
    "  --set NAME=TEXT          set a parameter (its name as the plug-in shows it) from its text\n"
    "  --set-at SAMPLE NAME=TEXT  the same as an event at that sample of the next render\n"
    "  --bpm BPM                tempo of the renders that follow (default 120)\n"
    "  --block N                block size of the renders that follow (default 512)\n"
    "  --no-transport           renders that follow have no transport (a free-running host)\n"
    "  --mid-block-transport    the transport as events at each block's start and middle\n"
    "  --in-place               one buffer for input and output\n"
    "  --events-every N         an event every N samples that sets the first parameter to its value\n"
    "  --second-thread          process on a thread of its own\n"
    "  --mono                   renders select the mono port configuration and play a mono file\n"
    "  --fewer-channels         renders pass one channel in and out of the stereo ports (a mono file)\n"
    "  --reset-first            renders reset the plug-in before the first block, on the audio thread\n"
    "  --render IN.wav OUT.wav  play IN from beat 0; OUT is 32-bit float\n"
    "  --stream-chunk N         state streams move at most N bytes a call (default 1000)\n"
    "  --stream-fail-after N    state streams fail once N bytes have moved (never: they do not)\n"
    "  --save-state FILE        write the plug-in's state\n"
    "  --load-state FILE        load a state; prints whether the plug-in took it\n"
    "  --endless-state          load from a stream that never ends; prints whether it was taken\n"
    "  --reload                 destroy the plug-in, unload the module and load it again\n"
    "  --drivers WHAT           reload as a host that runs the editor's loop by timers, fds, both or none\n"
    "                           (timer-support, posix-fd-support; default both)\n"
    "  --editor SCALE           open the editor at SCALE in a window of ours and check it\n"
    "  --editor-gestures        the same at 100 %, then click RESET and drag the Drive knob (XTest) and\n"
    "                           print the gesture and value events the plug-in sends back\n"
    "The plug-in calling a [main-thread] host function off the main thread or from the audio thread, or\n"
    "saying (log severity host-misbehaving) that this host broke CLAP's rules, fails the run.\n"
    "Exit 0 when every action worked (a refused state counts as worked), 1 on a failure, 2 on bad usage.\n";

struct Failure
{
    std::string message;
};

//==============================================================================
// WAV files: PCM (16, 24, 32 bits) and 32-bit float in, 32-bit float out.
struct Audio
{
    double sampleRate = 48000.0;
    int channels = 0;
    std::vector<std::vector<float>> data; // per channel
};

uint32_t readLe (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

Audio readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> raw ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (raw.size() < 12 || std::memcmp (raw.data(), "RIFF", 4) != 0 || std::memcmp (raw.data() + 8, "WAVE", 4) != 0)
        throw Failure{"'" + path + "' is not a WAV file"};

    int format = 0, bits = 0;
    Audio audio;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    for (size_t pos = 12; pos + 8 <= raw.size();)
    {
        const auto size = (size_t) readLe (&raw[pos + 4], 4);
        const auto* body = &raw[pos + 8];
        const auto available = std::min (size, raw.size() - pos - 8);

        if (std::memcmp (&raw[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = (int) readLe (body, 2);
            audio.channels = (int) readLe (body + 2, 2);
            audio.sampleRate = readLe (body + 4, 4);
            bits = (int) readLe (body + 14, 2);

            if (format == 0xfffe && available >= 26)
                format = (int) readLe (body + 24, 2); // the sub-format's first two bytes
        }
        else if (std::memcmp (&raw[pos], "data", 4) == 0)
        {
            samples = body;
            sampleBytes = available;
        }

        pos += 8 + size + (size & 1);
    }

    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;

    if (samples == nullptr || audio.channels < 1 || !(pcm || ieee))
        throw Failure{"'" + path + "': only PCM 16/24/32-bit and 32-bit float WAV are read"};

    const auto frameBytes = (size_t) audio.channels * (size_t) (bits / 8);
    const auto frames = sampleBytes / frameBytes;
    audio.data.assign ((size_t) audio.channels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
    {
        for (int ch = 0; ch < audio.channels; ++ch)
        {
            const auto* p = samples + f * frameBytes + (size_t) ch * (size_t) (bits / 8);
            const auto word = readLe (p, bits / 8);
            float value;

            if (ieee)
                std::memcpy (&value, &word, 4);
            else
            {
                // Sign-extend, then scale as 1.0 = full scale.
                const auto shift = 32 - bits;
                value = (float) ((double) ((int32_t) (word << shift) >> shift) / std::ldexp (1.0, bits - 1));
            }

            audio.data[(size_t) ch][f] = value;
        }
    }

    return audio;
}

void writeLe (std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put ((char) ((value >> (8 * i)) & 0xff));
}

void writeWav (const std::string& path, const Audio& audio)
{
    std::ofstream out (path, std::ios::binary);
    const auto frames = audio.data.empty() ? 0 : audio.data[0].size();
    const auto dataBytes = (uint32_t) (frames * (size_t) audio.channels * 4);

    out.write ("RIFF", 4);
    writeLe (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    writeLe (out, 16, 4);
    writeLe (out, 3, 2); // IEEE float
    writeLe (out, (uint32_t) audio.channels, 2);
    writeLe (out, (uint32_t) audio.sampleRate, 4);
    writeLe (out, (uint32_t) audio.sampleRate * (uint32_t) audio.channels * 4, 4);
    writeLe (out, (uint32_t) audio.channels * 4, 2);
    writeLe (out, 32, 2);
    out.write ("data", 4);
    writeLe (out, dataBytes, 4);

    for (size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < audio.channels; ++ch)
            out.write (reinterpret_cast<const char*> (&audio.data[(size_t) ch][f]), 4);

    if (!out)
        throw Failure{"writing '" + path + "' failed"};
}

//==============================================================================
// The host side: what the plug-in may ask of us. The main thread is main()'s; the audio thread is
// the one that runs start_processing, process and stop_processing, from the first to the last
// (this same thread, unless --second-thread; then it is the main thread again only while it runs
// the main-thread callbacks between blocks).
std::thread::id mainThread;
thread_local bool inAudioThread = false;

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
    if (std::this_thread::get_id() != mainThread)
        noteMisplaced (function, "[main-thread]", "off the main thread");
    else if (inAudioThread)
        noteMisplaced (function, "[main-thread]", "from the audio thread");
}

// What the plug-in says of this host's calls (log severity host-misbehaving), kept until checked.
std::mutex misbehavingLock;
std::vector<std::string> misbehaving;

/** Takes the plug-in's complaints that name `function` off the list; how many there were. */
size_t takeMisbehaving (const std::string& function)
{
    const std::lock_guard<std::mutex> lock (misbehavingLock);
    const auto kept = std::remove_if (misbehaving.begin(), misbehaving.end(),
                                      [&] (const std::string& m) { return m.find (function) != std::string::npos; });
    const auto taken = (size_t) std::distance (kept, misbehaving.end());
    misbehaving.erase (kept, misbehaving.end());
    return taken;
}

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

    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "nebrisk-clap-host";
        host.vendor = "Nebrisk";
        host.url = "https://nebrisk.example";
        host.version = "1.0.0";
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
        host.request_restart = [] (const clap_host*) {};
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { of (h).callbackRequested = true; };
    }
};

const clap_host_log Host::log{[] (const clap_host*, std::int32_t severity, const char* msg)
                              {
                                  std::cerr << "plug-in log (" << severity << "): " << msg << "\n";
                                  if (severity == CLAP_LOG_HOST_MISBEHAVING)
                                  {
                                      const std::lock_guard<std::mutex> lock (misbehavingLock);
                                      misbehaving.emplace_back (msg);
                                  }
                              }};
const clap_host_thread_check Host::threadCheck{[] (const clap_host*)
                                               { return std::this_thread::get_id() == mainThread; },
                                               [] (const clap_host*) { return inAudioThread; }};
const clap_host_params Host::params{
    [] (const clap_host* h, std::uint32_t)
    {
        mainThreadOnly ("clap_host_params.rescan");
        ++of (h).rescans;
    },
    [] (const clap_host*, clap_id, std::uint32_t) { mainThreadOnly ("clap_host_params.clear"); },
    [] (const clap_host* h)
    {
        if (inAudioThread)
            noteMisplaced ("clap_host_params.request_flush", "[thread-safe,!audio-thread]", "from the audio thread");
        of (h).flushRequested = true;
    }};
const clap_host_state Host::state{[] (const clap_host*) { mainThreadOnly ("clap_host_state.mark_dirty"); }};
const clap_host_timer_support Host::timerSupport{[] (const clap_host* h, uint32_t, clap_id* id)
                                                 {
                                                     mainThreadOnly ("clap_host_timer_support.register_timer");
                                                     *id = of (h).nextTimer++;
                                                     of (h).timers.insert (*id);
                                                     return true;
                                                 },
                                                 [] (const clap_host* h, clap_id id)
                                                 {
                                                     mainThreadOnly ("clap_host_timer_support.unregister_timer");
                                                     return of (h).timers.erase (id) == 1;
                                                 }};
const clap_host_posix_fd_support Host::fdSupport{[] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
                                                 {
                                                     mainThreadOnly ("clap_host_posix_fd_support.register_fd");
                                                     auto& self = of (h);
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
                                                     if (of (h).fds.erase (fd) == 1)
                                                         return true;
                                                     ++of (h).fdMisuses;
                                                     return false;
                                                 }};
const clap_host_gui Host::gui{[] (const clap_host*) {},
                              [] (const clap_host* h, uint32_t w, uint32_t height)
                              {
                                  of (h).requestedWidth = w;
                                  of (h).requestedHeight = height;
                                  return true;
                              },
                              [] (const clap_host*) { return true; }, [] (const clap_host*) { return true; },
                              [] (const clap_host*, bool) {}};

//==============================================================================
// The plug-in's output events are dropped.
clap_output_events discardingOutput{nullptr, [] (const clap_output_events*, const clap_event_header*) { return true; }};

// How a state stream behaves: the bytes at most `chunk` a call, a read that fails after
// `failAfter` bytes, or one that never ends.
struct StreamMode
{
    uint64_t chunk = 1000;
    int64_t failAfter = -1;
    bool endless = false;
};

struct ReadStream
{
    const std::vector<unsigned char>& bytes;
    StreamMode mode;
    size_t pos = 0;
    uint64_t calls = 0;
    clap_istream stream{
        this,
        [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<ReadStream*> (s->ctx);
            ++self.calls;

            if (self.mode.endless)
            {
                const auto n = std::min (size, self.mode.chunk);
                std::memset (buffer, 'x', (size_t) n);
                return (int64_t) n;
            }

            if (self.mode.failAfter >= 0 && (int64_t) self.pos >= self.mode.failAfter)
                return -1;

            const auto n = std::min<uint64_t> ({size, self.mode.chunk, uint64_t (self.bytes.size() - self.pos)});
            std::memcpy (buffer, self.bytes.data() + self.pos, (size_t) n);
            self.pos += (size_t) n;
            return (int64_t) n;
        }};
};

struct WriteStream
{
    StreamMode mode;
    std::vector<unsigned char> bytes;
    clap_ostream stream{this,
                        [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
                        {
                            auto& self = *static_cast<WriteStream*> (s->ctx);

                            if (self.mode.failAfter >= 0 && (int64_t) self.bytes.size() >= self.mode.failAfter)
                                return -1;

                            auto n = std::min (size, self.mode.chunk);
                            if (self.mode.failAfter >= 0)
                                n = std::min (n, (uint64_t) self.mode.failAfter - self.bytes.size());
                            const auto* p = static_cast<const unsigned char*> (buffer);
                            self.bytes.insert (self.bytes.end(), p, p + n);
                            return (int64_t) n;
                        }};
};

//==============================================================================
// How the renders that follow run.
struct RenderSettings
{
    double bpm = 120.0;
    int blockSize = 512;
    bool transport = true;          // false: process without a transport (a free-running host)
    bool midBlockTransport = false; // the transport as events at the block's start and middle
    bool inPlace = false;           // one buffer for input and output
    bool secondThread = false;      // process, start and stop on a thread of their own
    int eventsEvery = 0;            // > 0: the first parameter set to its own value every so many samples
    bool mono = false;              // the mono port configuration
    bool fewerChannels = false;     // one channel passed to stereo ports
    bool resetFirst = false;        // reset before the first block, on the audio thread
};

struct TimedSetting
{
    int64_t sample;
    clap_id id;
    double value;
};

class Session
{
public:
    explicit Session (const std::string& path, bool offerTimers = true, bool offerFds = true)
    {
        host.offerTimers = offerTimers;
        host.offerFds = offerFds;
        // RTLD_NOW: a missing symbol shows up here rather than in the middle of a run.
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw Failure{std::string ("cannot load: ") + dlerror()};

        entry = static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry"));
        if (entry == nullptr || !clap_version_is_compatible (entry->clap_version) || !entry->init (path.c_str()))
            throw Failure{"no usable clap_entry"};
        entryInitialised = true;

        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count (factory) != 1)
            throw Failure{"the factory does not offer exactly one plug-in"};
        if (entry->get_factory ("no.such.factory") != nullptr)
            throw Failure{"the entry answers an unknown factory ID"};

        descriptor = factory->get_plugin_descriptor (factory, 0);
        if (factory->get_plugin_descriptor (factory, 1) != nullptr ||
            factory->create_plugin (factory, &host.host, "no.such.plugin") != nullptr)
            throw Failure{"the factory answers an index or ID it does not have"};

        plugin = factory->create_plugin (factory, &host.host, descriptor->id);
        if (plugin == nullptr || !plugin->init (plugin))
            throw Failure{"the plug-in did not initialise"};

        paramsExt = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        stateExt = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        portsExt = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
        portsConfigExt = static_cast<const clap_plugin_audio_ports_config*> (
            plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG));
        if (paramsExt == nullptr || stateExt == nullptr || portsExt == nullptr || portsConfigExt == nullptr)
            throw Failure{"the plug-in lacks the params, state, audio-ports or audio-ports-config extension"};
        runMainThreadCallbacks();
    }

    ~Session()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
        if (entryInitialised)
            entry->deinit();
        if (library != nullptr)
            dlclose (library);
    }

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    void describe()
    {
        std::cout << "id " << descriptor->id << "\nname " << descriptor->name << "\nfeatures";
        for (auto* f = descriptor->features; f != nullptr && *f != nullptr; ++f)
            std::cout << " " << *f;
        std::cout << "\n";

        for (const char* ext : {"clap.latency", "clap.tail"})
            std::cout << "extension " << ext << (plugin->get_extension (plugin, ext) != nullptr ? " yes" : " no")
                      << "\n";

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
            clap_param_info info{};
            paramsExt->get_info (plugin, i, &info);
            std::cout << "param " << info.id << " | " << info.name << " | " << info.min_value << " | " << info.max_value
                      << " | " << info.default_value << " |" << ((info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "")
                      << ((info.flags & CLAP_PARAM_IS_ENUM) ? " enum" : "")
                      << ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "") << "\n";
        }
    }

    /** Every parameter's text round trip, garbage refused, tiny buffers kept in bounds. */
    void checkTexts()
    {
        int failures = 0;
        auto fail = [&failures] (const std::string& what)
        {
            std::cerr << "text check: " << what << "\n";
            ++failures;
        };

        for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
        {
            clap_param_info info{};
            paramsExt->get_info (plugin, i, &info);
            const std::string name = info.name;
            const auto steps = (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? (int) (info.max_value - info.min_value) : 16;

            for (int k = 0; k <= steps; ++k)
            {
                const auto value = info.min_value + (info.max_value - info.min_value) * k / steps;
                char text[256];
                double back = -1.0;

                if (!paramsExt->value_to_text (plugin, info.id, value, text, sizeof (text)))
                {
                    fail (name + ": no text for " + std::to_string (value));
                    continue;
                }

                if (!paramsExt->text_to_value (plugin, info.id, text, &back))
                {
                    fail (name + ": its own text '" + std::string (text) + "' is refused");
                    continue;
                }

                char again[256];
                paramsExt->value_to_text (plugin, info.id, back, again, sizeof (again));

                if (std::strcmp (text, again) != 0 || back < info.min_value || back > info.max_value ||
                    ((info.flags & CLAP_PARAM_IS_STEPPED) != 0 && back != value))
                    fail (name + ": '" + text + "' reads back as " + std::to_string (back) + " ('" + again + "')");
            }

            for (const char* garbage : {"", " ", "abc", "12abc", "1e999", "nan", "inf", "-", "0x10", "1,5", "99999",
                                        "-99999", "5 %%", "ON OFF", "2.5.1"})
            {
                double value = 12345.0;
                if (paramsExt->text_to_value (plugin, info.id, garbage, &value))
                    fail (name + ": garbage '" + garbage + "' read as " + std::to_string (value));
            }

            // A buffer of one byte, and a few: terminated, and nothing written past them.
            for (uint32_t capacity : {1u, 3u})
            {
                char buffer[8];
                std::memset (buffer, '#', sizeof (buffer));
                const auto ok = paramsExt->value_to_text (plugin, info.id, info.default_value, buffer, capacity);
                if (ok && std::memchr (buffer, '\0', capacity) == nullptr)
                    fail (name + ": text in " + std::to_string (capacity) + " bytes is not terminated");
                for (auto c = capacity; c < sizeof (buffer); ++c)
                    if (buffer[c] != '#')
                        fail (name + ": text written past " + std::to_string (capacity) + " bytes");
            }

            double value = 0.0;
            if (paramsExt->get_value (plugin, info.id ^ 0x5a5a5a5au, &value) ||
                paramsExt->text_to_value (plugin, info.id ^ 0x5a5a5a5au, "1", &value))
                fail ("an unknown parameter ID is answered");
        }

        if (failures > 0)
            throw Failure{std::to_string (failures) + " parameter text check(s) failed"};
        std::cout << "texts checked\n";
    }

    /** The editor in a window of ours, its loop run by our timers, by our polling of the
        descriptors it registers, or both: its size, whether it paints, hide/show/destroy in a
        few orders, and nothing left registered. */
    void editor (double scale, bool gestures = false)
    {
        const auto* gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
        const auto* timerExt =
            static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto* fdExt = static_cast<const clap_plugin_posix_fd_support*> (
            plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));

        if (!host.offerTimers && !host.offerFds)
        {
            // Offered all the same (a host may ask an instance that drives nothing), never made.
            if (gui == nullptr)
                throw Failure{"no gui extension for a host without timers or fds"};
            if (gui->create (plugin, CLAP_WINDOW_API_X11, false))
            {
                gui->destroy (plugin);
                throw Failure{"the editor was created for a host that cannot run its loop"};
            }
            std::cout << "editor offered, not created without timers or fds\n";
            return;
        }

        if (gui == nullptr || (host.offerTimers && timerExt == nullptr) || (host.offerFds && fdExt == nullptr))
            throw Failure{"no gui, timer-support or posix-fd-support extension for a host that can drive it"};

        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            throw Failure{"no X display"};

        int timerCalls = 0, fdCalls = 0;
        auto pump = [&] (int milliseconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
            while (std::chrono::steady_clock::now() < end)
            {
                for (const auto id : std::set<clap_id> (host.timers))
                {
                    timerExt->on_timer (plugin, id);
                    ++timerCalls;
                }

                // Wait on the plug-in's descriptors as a host's loop would, a frame at most.
                std::vector<pollfd> polled;
                for (const auto& [fd, flags] : host.fds)
                    polled.push_back ({fd,
                                       (short) (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0) |
                                                ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)),
                                       0});

                if (polled.empty())
                    std::this_thread::sleep_for (std::chrono::milliseconds (16));
                else if (::poll (polled.data(), polled.size(), 16) > 0)
                    for (const auto& p : polled)
                        if (p.revents != 0 && host.fds.count (p.fd) != 0)
                        {
                            fdExt->on_fd (plugin, p.fd,
                                          ((p.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : 0u) |
                                              ((p.revents & POLLOUT) != 0 ? CLAP_POSIX_FD_WRITE : 0u) |
                                              ((p.revents & (POLLERR | POLLHUP)) != 0 ? CLAP_POSIX_FD_ERROR : 0u));
                            ++fdCalls;
                        }

                runMainThreadCallbacks();
                if (host.flushRequested.exchange (false))
                {
                    InputEvents none;
                    paramsExt->flush (plugin, &none.list, &collectingOutput);
                }
                XSync (display, False);
            }
        };

        auto leftRegistered = [this] { return host.timers.size() + host.fds.size(); };

        // Created and destroyed without a window, then with one, in the orders a host may use.
        if (!gui->create (plugin, CLAP_WINDOW_API_X11, false))
            throw Failure{"the editor was not created"};
        if (host.offerFds && host.fds.empty())
            throw Failure{"the editor registered no descriptor with a host that polls them"};
        gui->destroy (plugin);
        if (leftRegistered() != 0)
            throw Failure{"a timer or descriptor is left registered after destroy"};

        if (!gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false) || gui->create (plugin, "win32", false) ||
            !gui->create (plugin, CLAP_WINDOW_API_X11, false) || !gui->set_scale (plugin, scale))
            throw Failure{"create or set_scale refused"};

        uint32_t width = 0, height = 0;
        if (!gui->get_size (plugin, &width, &height))
            throw Failure{"get_size refused"};

        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        clap_window parent{};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;

        if (!gui->set_parent (plugin, &parent) || !gui->show (plugin))
            throw Failure{"set_parent or show refused"};
        pump (1500);

        uint32_t after = 0, afterHeight = 0;
        gui->get_size (plugin, &after, &afterHeight);

        // Only what lies on the screen can be read back: at 150 % the window is taller than a
        // 1280 x 1024 display.
        const auto shotWidth = std::min (width, (uint32_t) DisplayWidth (display, DefaultScreen (display)));
        const auto shotHeight = std::min (height, (uint32_t) DisplayHeight (display, DefaultScreen (display)));
        auto* image = XGetImage (display, window, 0, 0, shotWidth, shotHeight, AllPlanes, ZPixmap);
        std::set<unsigned long> colours;
        if (image != nullptr)
        {
            for (uint32_t y = 0; y < shotHeight; y += 3)
                for (uint32_t x = 0; x < shotWidth; x += 3)
                    colours.insert (XGetPixel (image, (int) x, (int) y));
            XDestroyImage (image);
        }

        if (gestures)
            useEditor (display, window, pump);

        gui->hide (plugin);
        gui->show (plugin);
        pump (100);
        gui->hide (plugin);
        gui->destroy (plugin);
        const auto leftAfterFirst = leftRegistered();

        // Destroyed while shown, after a second creation in the same window.
        if (!gui->create (plugin, CLAP_WINDOW_API_X11, false) || !gui->set_parent (plugin, &parent) ||
            !gui->show (plugin))
            throw Failure{"the editor did not open a second time"};
        pump (200);
        gui->destroy (plugin);

        XDestroyWindow (display, window);
        XCloseDisplay (display);

        std::cout << "editor " << width << "x" << height << " then " << after << "x" << afterHeight << "\n"
                  << "editor colours " << colours.size() << "\n"
                  << "editor driven by " << (timerCalls > 0 ? "timers" : "")
                  << (timerCalls > 0 && fdCalls > 0 ? "+" : "") << (fdCalls > 0 ? "fds" : "")
                  << (timerCalls + fdCalls == 0 ? "nothing" : "") << " (" << timerCalls << " timer calls, " << fdCalls
                  << " fd calls on " << host.fdsEverRegistered.size() << " descriptors, " << host.fdMisuses
                  << " misuses)\n"
                  << "editor registered left " << leftAfterFirst + leftRegistered() << "\n";
        if (host.fdMisuses > 0)
            throw Failure{"the plug-in registered a descriptor twice, one not open or not for reading, or dropped one "
                          "it had not registered"};
    }

    /** A user's hand on the editor at 100 %, through XTest: a click on RESET, then the Drive knob
        dragged up. What the plug-in sends back (through the flushes it asks for) is printed per
        action: how many parameters had a gesture with values inside it, ending at the value the
        plug-in reports. */
    template <typename Pump>
    void useEditor (Display* display, Window window, Pump& pump)
    {
        int xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
        if (!XTestQueryExtension (display, &xtestEvent, &xtestError, &major, &minor))
            throw Failure{"the X server has no XTest"};

        auto at = [&] (int x, int y)
        {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
            XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
            XFlush (display);
            pump (30);
        };
        auto button = [&] (bool down)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XFlush (display);
            pump (60);
        };

        // Where the editor's layout puts them at 820 x 700: RESET in the glitch row, the Drive
        // knob first of the knob row.
        sent.clear();
        at (507, 243);
        button (true);
        button (false);
        pump (300);
        reportGestures ("RESET");

        sent.clear();
        at (385, 170);
        button (true);
        for (int y = 165; y >= 125; y -= 5)
            at (385, y);
        button (false);
        pump (300);
        reportGestures ("Drive");
    }

    void reportGestures (const char* action)
    {
        int complete = 0, values = 0;
        std::string names;

        for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
        {
            clap_param_info info{};
            paramsExt->get_info (plugin, i, &info);
            std::vector<const SentEvent*> own;
            for (const auto& s : sent)
                if (s.id == info.id)
                    own.push_back (&s);

            if (own.empty())
                continue;

            double now = 0.0;
            paramsExt->get_value (plugin, info.id, &now);
            const auto ownValues = std::count_if (
                own.begin(), own.end(), [] (const SentEvent* s) { return s->type == CLAP_EVENT_PARAM_VALUE; });
            if (own.size() >= 3 && own.front()->type == CLAP_EVENT_PARAM_GESTURE_BEGIN &&
                own.back()->type == CLAP_EVENT_PARAM_GESTURE_END && own[own.size() - 2]->value == now &&
                (size_t) ownValues == own.size() - 2)
            {
                ++complete;
                values += (int) ownValues;
                names += std::string (names.empty() ? "" : ",") + info.name;
            }
        }

        std::cout << "gestures from " << action << ": " << complete << " parameters begun, valued and ended (" << values
                  << " values: " << names << "), " << sent.size() << " events\n";
    }

    void set (const std::string& nameAndText, int64_t sample = -1)
    {
        const auto eq = nameAndText.find ('=');
        if (eq == std::string::npos)
            throw Failure{"--set wants NAME=TEXT"};
        const auto name = nameAndText.substr (0, eq);
        const auto text = nameAndText.substr (eq + 1);

        for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
        {
            clap_param_info info{};
            paramsExt->get_info (plugin, i, &info);
            if (name != info.name)
                continue;

            double value = 0.0;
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

    void saveState (const std::string& path, StreamMode mode)
    {
        flushPending();
        WriteStream out{mode, {}};
        const auto saved = stateExt->save (plugin, &out.stream);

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

    void loadState (const std::string& path, StreamMode mode)
    {
        flushPending();
        std::vector<unsigned char> bytes;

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
        runMainThreadCallbacks();

        if (taken && host.rescans == 0)
            throw Failure{"a state was taken without asking the host to rescan the values"};
        host.rescans = 0;
    }

    void render (const std::string& inPath, const std::string& outPath, const RenderSettings& settings)
    {
        auto audio = readWav (inPath);
        const auto given = settings.mono || settings.fewerChannels ? 1 : 2;
        if (audio.channels != given)
            throw Failure{given == 1 ? "the input must be mono" : "the input must be stereo"};

        selectPorts (settings.mono ? 1 : 2);

        const auto blockSize = settings.blockSize;
        if (!plugin->activate (plugin, audio.sampleRate, 1, (uint32_t) blockSize))
            throw Failure{"the plug-in did not activate"};

        if (portsConfigExt->select (plugin, otherPortConfig))
            throw Failure{"the port configuration changed while the plug-in was active"};
        // That call broke CLAP's rules on purpose: the plug-in says so the first time.
        if (takeMisbehaving ("clap_plugin_audio_ports_config.select") != (selectWhileActiveSaid ? 0u : 1u))
            throw Failure{"the plug-in did not say once that selecting a port configuration while active breaks "
                          "CLAP's rules"};
        selectWhileActiveSaid = true;

        const auto frames = (int64_t) audio.data[0].size();
        clap_param_info first{};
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

        auto audioThread = [&]
        {
            inAudioThread = true;
            if (!plugin->start_processing (plugin))
            {
                inAudioThread = false;
                failed = true;
                return;
            }

            for (int64_t position = 0; position < frames; position += blockSize)
            {
                const auto n = (uint32_t) std::min<int64_t> (blockSize, frames - position);
                float* outputs[2] = {audio.data[0].data() + position,
                                     given == 2 ? audio.data[1].data() + position : canary.data()};

                if (!settings.inPlace)
                    for (int ch = 0; ch < given; ++ch)
                        std::copy_n (audio.data[(size_t) ch].begin() + position, n, inputs[ch]);

                clap_audio_buffer in{settings.inPlace ? outputs : inputs, nullptr, (uint32_t) given, 0, 0};
                clap_audio_buffer out{outputs, nullptr, (uint32_t) given, 0, 0};

                blockEvents.events.clear();
                const auto transport = transportAt (position, audio.sampleRate, settings.bpm);
                const auto middle = n / 2;

                if (settings.midBlockTransport)
                {
                    blockEvents.add (transport);
                    blockEvents.add (transportAt (position + middle, audio.sampleRate, settings.bpm), middle);
                }

                for (auto& e : pending.events)
                    blockEvents.add (e);
                pending.events.clear();

                for (const auto& t : timed)
                    if (t.sample >= position && t.sample < position + n)
                        blockEvents.add (paramEvent (t.id, t.value, (uint32_t) (t.sample - position)));

                if (settings.eventsEvery > 0)
                    for (auto t = (settings.eventsEvery - position % settings.eventsEvery) % settings.eventsEvery;
                         t < n; t += settings.eventsEvery)
                        blockEvents.add (paramEvent (first.id, firstValue, (uint32_t) t));

                blockEvents.sortByTime();

                clap_process process{};
                process.steady_time = position;
                process.frames_count = n;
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

                if (status == CLAP_PROCESS_ERROR)
                {
                    failed = true;
                    break;
                }

                // Between blocks, this one thread is the main thread again.
                if (!settings.secondThread)
                {
                    inAudioThread = false;
                    runMainThreadCallbacks();
                    inAudioThread = true;
                }
            }

            plugin->stop_processing (plugin);
            inAudioThread = false;
        };

        if (settings.secondThread)
            std::thread (audioThread).join();
        else
            audioThread();

        plugin->deactivate (plugin);
        runMainThreadCallbacks();

        if (failed)
            throw Failure{"process failed"};
        if (std::any_of (canary.begin(), canary.end(), [] (float x) { return x != 0.25f; }))
            throw Failure{"the plug-in wrote past the channels it was given"};
        checkAudioThread();
        writeWav (outPath, audio);
    }

private:
    // Input events of any kind, in one block of memory each, sorted by time.
    struct EventList
    {
        std::vector<std::vector<unsigned char>> events;
        clap_input_events list{this, [] (const clap_input_events* l) { return (uint32_t) self (l).events.size(); },
                               [] (const clap_input_events* l, uint32_t i)
                               { return reinterpret_cast<const clap_event_header*> (self (l).events[i].data()); }};

        static EventList& self (const clap_input_events* l) { return *static_cast<EventList*> (l->ctx); }

        template <typename Event>
        void add (Event e, uint32_t time = 0)
        {
            e.header.time = time;
            std::vector<unsigned char> bytes (sizeof (e));
            std::memcpy (bytes.data(), &e, sizeof (e));
            events.push_back (std::move (bytes));
        }

        void add (const clap_event_param_value& e) { add (e, e.header.time); }

        void sortByTime()
        {
            std::stable_sort (events.begin(), events.end(),
                              [] (const auto& a, const auto& b)
                              {
                                  return reinterpret_cast<const clap_event_header*> (a.data())->time <
                                         reinterpret_cast<const clap_event_header*> (b.data())->time;
                              });
        }
    };

    struct InputEvents
    {
        std::vector<clap_event_param_value> events;
        clap_input_events list{this, [] (const clap_input_events* l) { return (uint32_t) self (l).events.size(); },
                               [] (const clap_input_events* l, uint32_t i)
                               { return reinterpret_cast<const clap_event_header*> (&self (l).events[i]); }};

        static InputEvents& self (const clap_input_events* l) { return *static_cast<InputEvents*> (l->ctx); }
    };

    Host host;
    void* library = nullptr;
    const clap_plugin_entry* entry = nullptr;
    bool entryInitialised = false;
    const clap_plugin_factory* factory = nullptr;
    const clap_plugin_descriptor* descriptor = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* paramsExt = nullptr;
    const clap_plugin_state* stateExt = nullptr;
    const clap_plugin_audio_ports* portsExt = nullptr;
    const clap_plugin_audio_ports_config* portsConfigExt = nullptr;
    clap_id otherPortConfig = CLAP_INVALID_ID; // one not selected, to try while active
    bool selectWhileActiveSaid = false;
    InputEvents pending;
    EventList blockEvents;

    // What the plug-in sends back through flush.
    struct SentEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    std::vector<SentEvent> sent;
    clap_output_events collectingOutput{
        this, [] (const clap_output_events* l, const clap_event_header* e)
        {
            auto& self = *static_cast<Session*> (l->ctx);
            if (e->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value*> (e);
                self.sent.push_back ({e->type, v->param_id, v->value});
            }
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
                self.sent.push_back ({e->type, reinterpret_cast<const clap_event_param_gesture*> (e)->param_id, 0.0});
            return true;
        }};
    std::vector<TimedSetting> timed;

    // The plug-in's process must not allocate, lock or wait.
#if NEBRISK_CLAP_HOST_GUARD
    static void enterProcess() noexcept
    {
        nebrisk::rt::enterAudioCallback();
    }
    static void exitProcess() noexcept
    {
        nebrisk::rt::exitAudioCallback();
    }

    static void checkAudioThread()
    {
        // Locks are reported, not refused: the shared process runner tries the processor's
        // callback lock once a piece (it never waits on it), and the guard counts a try as a lock.
        const auto counts = nebrisk::rt::counts();
        if (counts.allocations() + counts.waits > 0)
            throw Failure{"the plug-in's process did what an audio thread must not: " + nebrisk::rt::describe (counts)};
        std::cout << "audio thread: no allocation or wait over " << counts.callbacks << " blocks (" << counts.locks
                  << " lock tries)\n";
    }
#else
    static void enterProcess() noexcept {}
    static void exitProcess() noexcept {}
    static void checkAudioThread() {}
#endif

    static clap_event_param_value paramEvent (clap_id id, double value, uint32_t time)
    {
        clap_event_param_value event{};
        event.header = {sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        event.cookie = nullptr;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        return event;
    }

    // A rolling transport from beat 0, in CLAP's fixed point as plain conversions give it
    // (truncated): seconds then run a hair short of the exact sample.
    static clap_event_transport transportAt (int64_t position, double sampleRate, double bpm)
    {
        const auto seconds = (double) position / sampleRate;
        const auto beats = seconds * bpm / 60.0;
        clap_event_transport transport{};
        transport.header = {sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                          CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                          CLAP_TRANSPORT_IS_PLAYING;
        transport.song_pos_beats = (clap_beattime) (beats * (double) CLAP_BEATTIME_FACTOR);
        transport.song_pos_seconds = (clap_sectime) (seconds * (double) CLAP_SECTIME_FACTOR);
        transport.tempo = bpm;
        transport.bar_number = (int32_t) std::floor (beats / 4.0);
        transport.bar_start = (clap_beattime) (transport.bar_number * 4 * CLAP_BEATTIME_FACTOR);
        transport.tsig_num = 4;
        transport.tsig_denom = 4;
        return transport;
    }

    /** Selects the port configuration of `channels` in and out, and checks the ports then say so. */
    void selectPorts (int channels)
    {
        const auto* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        auto selected = false;
        otherPortConfig = CLAP_INVALID_ID;

        for (uint32_t i = 0; i < portsConfigExt->count (plugin); ++i)
        {
            clap_audio_ports_config config{};
            if (!portsConfigExt->get (plugin, i, &config))
                continue;
            if (config.main_output_channel_count != (uint32_t) channels)
                otherPortConfig = config.id;
            else if (!selected && config.input_port_count == 1 && config.output_port_count == 1 &&
                     config.has_main_input && config.has_main_output &&
                     config.main_input_channel_count == (uint32_t) channels &&
                     config.main_output_channel_count == (uint32_t) channels &&
                     std::strcmp (config.main_input_port_type, type) == 0 &&
                     std::strcmp (config.main_output_port_type, type) == 0)
                selected = portsConfigExt->select (plugin, config.id);
        }

        if (!selected)
            throw Failure{std::string ("no ") + type + " port configuration could be selected"};

        for (const bool isInput : {true, false})
        {
            clap_audio_port_info info{};
            if (portsExt->count (plugin, isInput) != 1 || !portsExt->get (plugin, 0, isInput, &info) ||
                info.channel_count != (uint32_t) channels || info.port_type == nullptr ||
                std::strcmp (info.port_type, type) != 0)
                throw Failure{std::string ("the ports do not report the ") + type + " configuration"};
        }
    }

    void runMainThreadCallbacks()
    {
        while (host.callbackRequested)
        {
            host.callbackRequested = false;
            plugin->on_main_thread (plugin);
        }
    }

    // Settings made outside a render reach the plug-in through a flush.
    void flushPending()
    {
        if (pending.events.empty())
            return;
        paramsExt->flush (plugin, &pending.list, &discardingOutput);
        pending.events.clear();
        runMainThreadCallbacks();
    }
};

/** Fails the run on a host function the plug-in called where its rule forbids, and on what the
    plug-in says this host did wrong (this host's fault, or a check of the plug-in's refusing a
    legal call). */
void checkPlugInCalls()
{
    if (const auto* function = misplaced.function.load())
        throw Failure{std::string ("the plug-in called ") + function + ", which is " + misplaced.rule.load() + ", " +
                      misplaced.where.load()};

    const std::lock_guard<std::mutex> lock (misbehavingLock);
    if (!misbehaving.empty())
        throw Failure{"the plug-in says this host broke CLAP's rules: " + misbehaving.front()};
}

bool parsePositive (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite (value) && value > 0.0;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        (args.empty() ? std::cerr : std::cout) << usage;
        return args.empty() ? 2 : 0;
    }

    mainThread = std::this_thread::get_id();

    try
    {
#if NEBRISK_CLAP_HOST_GUARD
        // The host's own code (its event lists) is not under test.
        nebrisk::rt::countOnlyLoadedCode (true);
#endif
        // A bare X server (Xvfb) lacks the window-manager atoms JUCE's windows use; they must
        // exist before the plug-in opens its display.
        nebrisk::internWindowManagerAtoms();
        auto session = std::make_unique<Session> (args[0]);
        RenderSettings settings;
        StreamMode stream;

        for (size_t i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const auto operands =
                a == "--render" || a == "--set-at" ? 2u
                : (a == "--describe" || a == "--check-texts" || a == "--reload" || a == "--no-transport" ||
                   a == "--editor-gestures" || a == "--mid-block-transport" || a == "--in-place" ||
                   a == "--second-thread" || a == "--endless-state" || a == "--mono" || a == "--fewer-channels" ||
                   a == "--reset-first")
                    ? 0u
                    : 1u;
            double number = 0.0;

            if (i + operands >= args.size())
            {
                std::cerr << "nebrisk-clap-host: " << a << " wants " << operands << " operand(s)\n" << usage;
                return 2;
            }

            if (a == "--describe")
                session->describe();
            else if (a == "--check-texts")
                session->checkTexts();
            else if (a == "--reload")
                session = std::make_unique<Session> (args[0]);
            else if (a == "--drivers" && (args[i + 1] == "timers" || args[i + 1] == "fds" || args[i + 1] == "both" ||
                                          args[i + 1] == "none"))
            {
                const auto& what = args[++i];
                session.reset();
                session = std::make_unique<Session> (args[0], what == "timers" || what == "both",
                                                     what == "fds" || what == "both");
            }
            else if (a == "--editor-gestures")
                session->editor (1.0, true);
            else if (a == "--editor" && parsePositive (args[i + 1], number))
            {
                session->editor (number);
                ++i;
            }
            else if (a == "--set")
                session->set (args[++i]);
            else if (a == "--set-at" && parsePositive ("1" + args[i + 1], number))
            {
                session->set (args[i + 2], std::stoll (args[i + 1]));
                i += 2;
            }
            else if (a == "--bpm" && parsePositive (args[i + 1], settings.bpm))
                ++i;
            else if (a == "--block" && parsePositive (args[i + 1], number) && number == std::floor (number))
            {
                settings.blockSize = (int) number;
                ++i;
            }
            else if (a == "--events-every" && parsePositive (args[i + 1], number))
            {
                settings.eventsEvery = (int) number;
                ++i;
            }
            else if (a == "--no-transport")
                settings.transport = false;
            else if (a == "--mid-block-transport")
                settings.midBlockTransport = true;
            else if (a == "--in-place")
                settings.inPlace = true;
            else if (a == "--second-thread")
                settings.secondThread = true;
            else if (a == "--mono")
                settings.mono = true;
            else if (a == "--fewer-channels")
                settings.fewerChannels = true;
            else if (a == "--reset-first")
                settings.resetFirst = true;
            else if (a == "--render")
            {
                session->render (args[i + 1], args[i + 2], settings);
                i += 2;
            }
            else if (a == "--stream-chunk" && parsePositive (args[i + 1], number))
            {
                stream.chunk = (uint64_t) number;
                ++i;
            }
            else if (a == "--stream-fail-after" &&
                     (args[i + 1] == "never" || parsePositive ("1" + args[i + 1], number)))
            {
                stream.failAfter = args[i + 1] == "never" ? -1 : std::stoll (args[i + 1]);
                ++i;
            }
            else if (a == "--save-state")
                session->saveState (args[++i], stream);
            else if (a == "--load-state")
                session->loadState (args[++i], stream);
            else if (a == "--endless-state")
            {
                auto endless = stream;
                endless.endless = true;
                session->loadState ({}, endless);
            }
            else
            {
                std::cerr << "nebrisk-clap-host: bad argument " << a << "\n" << usage;
                return 2;
            }

            checkPlugInCalls();
        }

        session.reset();
        checkPlugInCalls();
    }
    catch (const Failure& failure)
    {
        std::cerr << "nebrisk-clap-host: " << failure.message << "\n";
        return 1;
    }

    return 0;
}
