// nebrisk-clap-host: a small CLAP host for tests, written against the CLAP headers alone (no JUCE,
// so nothing of the plug-in's own code helps it). It loads a .clap, creates its one plug-in and
// runs the actions of the command line in order: settings through parameter events, state saved
// and loaded through streams, offline renders of a WAV file with a playing transport.

#include <clap/clap.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const usage =
    "usage: nebrisk-clap-host PLUGIN.clap ACTION...\n"
    "Runs the actions in order on the plug-in's one instance:\n"
    "  --describe               print the descriptor, audio ports and parameters\n"
    "  --set NAME=TEXT          set a parameter (its name as the plug-in shows it) from its text\n"
    "  --bpm BPM                tempo of the renders that follow (default 120)\n"
    "  --block N                block size of the renders that follow (default 512)\n"
    "  --render IN.wav OUT.wav  play IN from beat 0 with the transport rolling; OUT is 32-bit float\n"
    "  --save-state FILE        write the plug-in's state\n"
    "  --load-state FILE        load a state; prints whether the plug-in took it\n"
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
// The host side: what the plug-in may ask of us. Everything runs on this one thread; "audio
// thread" is the time inside start_processing, process and stop_processing.
struct Host
{
    clap_host host{};
    bool inProcess = false;
    bool callbackRequested = false;

    static Host& of (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    static const clap_host_log log;
    static const clap_host_thread_check threadCheck;
    static const clap_host_params params;
    static const clap_host_state state;

    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "nebrisk-clap-host";
        host.vendor = "Nebrisk";
        host.url = "https://nebrisk.example";
        host.version = "1.0.0";
        host.get_extension = [] (const clap_host*, const char* id) -> const void*
        {
            if (std::strcmp (id, CLAP_EXT_LOG) == 0)
                return &log;
            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &threadCheck;
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &params;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &state;
            return nullptr;
        };
        host.request_restart = [] (const clap_host*) {};
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { of (h).callbackRequested = true; };
    }
};

const clap_host_log Host::log{[] (const clap_host*, clap_log_severity severity, const char* msg)
                              { std::cerr << "plug-in log (" << severity << "): " << msg << "\n"; }};
const clap_host_thread_check Host::threadCheck{[] (const clap_host* h) { return !of (h).inProcess; },
                                               [] (const clap_host* h) { return of (h).inProcess; }};
const clap_host_params Host::params{[] (const clap_host*, clap_param_rescan_flags) {},
                                    [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                                    [] (const clap_host*) {}};
const clap_host_state Host::state{[] (const clap_host*) {}};

//==============================================================================
// Event lists: ours hold parameter values for the next block; the plug-in's output is dropped.
struct InputEvents
{
    std::vector<clap_event_param_value> events;
    clap_input_events list{this, [] (const clap_input_events* l) { return (uint32_t) self (l).events.size(); },
                           [] (const clap_input_events* l, uint32_t i)
                           { return reinterpret_cast<const clap_event_header*> (&self (l).events[i]); }};

    static InputEvents& self (const clap_input_events* l) { return *static_cast<InputEvents*> (l->ctx); }
};

clap_output_events discardingOutput{nullptr, [] (const clap_output_events*, const clap_event_header*) { return true; }};

struct ReadStream
{
    const std::vector<unsigned char>& bytes;
    size_t pos = 0;
    clap_istream stream{
        this,
        [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<ReadStream*> (s->ctx);
            // At most 1000 bytes a call, as a host reading from disk may hand them.
            const auto n = std::min<uint64_t> ({size, uint64_t (1000), uint64_t (self.bytes.size() - self.pos)});
            std::memcpy (buffer, self.bytes.data() + self.pos, (size_t) n);
            self.pos += (size_t) n;
            return (int64_t) n;
        }};
};

struct WriteStream
{
    std::vector<unsigned char> bytes;
    clap_ostream stream{this,
                        [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
                        {
                            auto& self = *static_cast<WriteStream*> (s->ctx);
                            const auto* p = static_cast<const unsigned char*> (buffer);
                            self.bytes.insert (self.bytes.end(), p, p + size);
                            return (int64_t) size;
                        }};
};

//==============================================================================
class Session
{
public:
    explicit Session (const std::string& path)
    {
        // RTLD_NOW: a .clap links without a check for missing symbols, so a gap shows up here.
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

        descriptor = factory->get_plugin_descriptor (factory, 0);
        plugin = factory->create_plugin (factory, &host.host, descriptor->id);
        if (plugin == nullptr || !plugin->init (plugin))
            throw Failure{"the plug-in did not initialise"};

        paramsExt = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        stateExt = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        portsExt = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
        if (paramsExt == nullptr || stateExt == nullptr || portsExt == nullptr)
            throw Failure{"the plug-in lacks the params, state or audio-ports extension"};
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

        for (const bool isInput : {true, false})
            for (uint32_t i = 0; i < portsExt->count (plugin, isInput); ++i)
            {
                clap_audio_port_info info{};
                portsExt->get (plugin, i, isInput, &info);
                std::cout << (isInput ? "input " : "output ") << info.channel_count << " " << info.name << "\n";
            }

        for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
        {
            clap_param_info info{};
            paramsExt->get_info (plugin, i, &info);
            std::cout << "param " << info.name << " | " << info.min_value << " | " << info.max_value << " | "
                      << info.default_value << " |" << ((info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "")
                      << ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "") << "\n";
        }
    }

    void set (const std::string& nameAndText)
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

            clap_event_param_value event{};
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = info.id;
            event.cookie = info.cookie;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = value;
            pending.events.push_back (event);
            return;
        }

        throw Failure{"no parameter named '" + name + "'"};
    }

    void saveState (const std::string& path)
    {
        flushPending();
        WriteStream out;
        if (!stateExt->save (plugin, &out.stream))
            throw Failure{"the plug-in did not save its state"};
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (out.bytes.data()), (std::streamsize) out.bytes.size());
        if (!file)
            throw Failure{"writing '" + path + "' failed"};
    }

    void loadState (const std::string& path)
    {
        flushPending();
        std::ifstream file (path, std::ios::binary);
        if (!file)
            throw Failure{"cannot read '" + path + "'"};
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)),
                                                std::istreambuf_iterator<char>());
        ReadStream in{bytes};
        std::cout << (stateExt->load (plugin, &in.stream) ? "state taken" : "state refused") << "\n";
        runMainThreadCallbacks();
    }

    void render (const std::string& inPath, const std::string& outPath, double bpm, int blockSize)
    {
        auto audio = readWav (inPath);
        if (audio.channels != 2)
            throw Failure{"the input must be stereo"};

        if (!plugin->activate (plugin, audio.sampleRate, 1, (uint32_t) blockSize))
            throw Failure{"the plug-in did not activate"};
        // start and stop_processing belong to the audio thread, as process does.
        host.inProcess = true;
        const auto started = plugin->start_processing (plugin);
        host.inProcess = false;
        if (!started)
            throw Failure{"the plug-in did not start processing"};

        const auto frames = (int64_t) audio.data[0].size();
        std::vector<float> inL ((size_t) blockSize), inR ((size_t) blockSize);
        float* inputs[2] = {inL.data(), inR.data()};

        for (int64_t position = 0; position < frames; position += blockSize)
        {
            const auto n = (uint32_t) std::min<int64_t> (blockSize, frames - position);
            std::copy_n (audio.data[0].begin() + position, n, inL.begin());
            std::copy_n (audio.data[1].begin() + position, n, inR.begin());
            float* outputs[2] = {audio.data[0].data() + position, audio.data[1].data() + position};

            clap_audio_buffer in{inputs, nullptr, 2, 0, 0};
            clap_audio_buffer out{outputs, nullptr, 2, 0, 0};

            // A rolling transport from beat 0, in CLAP's fixed point as plain conversions give
            // it (truncated): seconds then run a hair short of the exact sample.
            const auto seconds = (double) position / audio.sampleRate;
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

            clap_process process{};
            process.steady_time = position;
            process.frames_count = n;
            process.transport = &transport;
            process.audio_inputs = &in;
            process.audio_outputs = &out;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            process.in_events = &pending.list;
            process.out_events = &discardingOutput;

            host.inProcess = true;
            const auto status = plugin->process (plugin, &process);
            host.inProcess = false;
            pending.events.clear();

            if (status == CLAP_PROCESS_ERROR)
                throw Failure{"process failed"};
            runMainThreadCallbacks();
        }

        host.inProcess = true;
        plugin->stop_processing (plugin);
        host.inProcess = false;
        plugin->deactivate (plugin);
        runMainThreadCallbacks();
        writeWav (outPath, audio);
    }

private:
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
    InputEvents pending;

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

    try
    {
        Session session (args[0]);
        double bpm = 120.0, blockSize = 512.0;

        for (size_t i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const auto operands = a == "--render" ? 2u : (a == "--describe" ? 0u : 1u);

            if (i + operands >= args.size())
            {
                std::cerr << "nebrisk-clap-host: " << a << " wants " << operands << " operand(s)\n" << usage;
                return 2;
            }

            if (a == "--describe")
                session.describe();
            else if (a == "--set")
                session.set (args[++i]);
            else if (a == "--bpm" && parsePositive (args[i + 1], bpm))
                ++i;
            else if (a == "--block" && parsePositive (args[i + 1], blockSize) && blockSize == std::floor (blockSize))
                ++i;
            else if (a == "--render")
            {
                session.render (args[i + 1], args[i + 2], bpm, (int) blockSize);
                i += 2;
            }
            else if (a == "--save-state")
                session.saveState (args[++i]);
            else if (a == "--load-state")
                session.loadState (args[++i]);
            else
            {
                std::cerr << "nebrisk-clap-host: bad argument " << a << "\n" << usage;
                return 2;
            }
        }
    }
    catch (const Failure& failure)
    {
        std::cerr << "nebrisk-clap-host: " << failure.message << "\n";
        return 1;
    }

    return 0;
}
