// nebrisk-jack-loop: a small JACK client that plays a raw stereo float file into another
// client's inputs and records that client's outputs over the same process cycles.
//   nebrisk-jack-loop IN.f32 OUT.f32 PEER IN_PORT_L IN_PORT_R OUT_PORT_L OUT_PORT_R [TAIL_FRAMES]
// Port names are the peer's; OUT.f32 gets (input frames + tail) frames, interleaved.
// OUT.f32.xruns gets one line per xrun JACK reported while recording: the recorded frame count
// when the report came (a busy machine loses cycles; a judge leaves the frames around them out).
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// State shared by three threads: the main thread sets it up and waits, JACK's process thread plays
// and records, and the notification thread logs xruns.
struct Loop
{
    jack_port_t* play[2]{};
    jack_port_t* capture[2]{};
    // input holds the file's interleaved stereo floats; output is sized to totalFrames * 2 before
    // activation and written only by process.
    std::vector<float> input, output;
    size_t totalFrames = 0, position = 0;
    // running is set by main once the connections have settled; done is set by process when
    // position reaches totalFrames, and from then on nothing more is played or recorded.
    std::atomic<bool> running{false}, done{false};
    // A copy of position that process stores once per cycle, so the notification thread can read
    // it without touching position.
    std::atomic<size_t> recorded{0};

    // Filled by JACK's notification thread while the process thread records.
    static constexpr size_t maxXruns = 256;
    // Holds up to 256 xrun reports; any reports after that are dropped.
    std::atomic<size_t> xrunFrames[maxXruns]{};
    std::atomic<size_t> xrunCount{0};
};

// Records the recorded frame count at the time of the report, but only while recording is in
// progress. Because recorded is stored at the end of each cycle, the value can lag by up to one
// cycle.
int noteXrun (void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);

    if (loop.running && !loop.done)
        if (const auto n = loop.xrunCount.load(); n < Loop::maxXruns)
        {
            loop.xrunFrames[n] = loop.recorded.load();
            // xrunCount is written only here, so the load followed by a store cannot lose a count.
            loop.xrunCount = n + 1;
        }

    return 0;
}

// Plays and captures the same frame index in the same cycle, so the peer's latency appears as an
// offset within output.
int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    float* play[2];
    const float* capture[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        play[ch] = static_cast<float*> (jack_port_get_buffer (loop.play[ch], frames));
        capture[ch] = static_cast<const float*> (jack_port_get_buffer (loop.capture[ch], frames));
    }

    const auto inputFrames = loop.input.size() / 2;

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const auto frame = loop.position;
        // This is checked for each frame, so when done is set partway through a cycle, the rest of
        // that cycle plays silence and is not recorded.
        const bool playing = loop.running && !loop.done;

        for (int ch = 0; ch < 2; ++ch)
            play[ch][i] = playing && frame < inputFrames ? loop.input[frame * 2 + (size_t) ch] : 0.0f;

        if (playing)
        {
            for (int ch = 0; ch < 2; ++ch)
                loop.output[frame * 2 + (size_t) ch] = capture[ch][i];

            if (++loop.position == loop.totalFrames)
                loop.done = true;
        }
    }

    loop.recorded = loop.position;
    return 0;
}

// Reports a failure but does not stop, so main can try all four connections before giving up.
bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto result = jack_connect (client, from.c_str(), to.c_str());

    if (result != 0)
        std::fprintf (stderr, "nebrisk-jack-loop: cannot connect %s to %s\n", from.c_str(), to.c_str());

    return result == 0;
}
} // namespace

int main (int argc, char** argv)
{
    // All seven positional arguments are required; TAIL_FRAMES is optional.
    if (argc < 8)
    {
        std::fprintf (stderr, "usage: nebrisk-jack-loop IN.f32 OUT.f32 PEER IN_L IN_R OUT_L OUT_R [TAIL_FRAMES]\n");
        return 2;
    }

    Loop loop;
    {
        // Opening at the end lets tellg give the file size in bytes.
        std::ifstream in (argv[1], std::ios::binary | std::ios::ate);
        const auto bytes = (size_t) in.tellg();
        // Any trailing bytes that do not make up a whole float are ignored.
        loop.input.resize (bytes / sizeof (float));
        in.seekg (0);
        in.read (reinterpret_cast<char*> (loop.input.data()), (std::streamsize) (loop.input.size() * sizeof (float)));

        // Rejects a failed read and a file shorter than one stereo frame (two floats).
        if (!in || loop.input.size() < 2)
        {
            std::fprintf (stderr, "nebrisk-jack-loop: cannot read %s\n", argv[1]);
            return 1;
        }
    }

    const std::string peer = argv[3];
    const size_t tail = argc > 8 ? std::stoul (argv[8]) : 48000;
    // If the file holds an odd number of floats, the division drops the last float.
    loop.totalFrames = loop.input.size() / 2 + tail;
    loop.output.assign (loop.totalFrames * 2, 0.0f);

    jack_status_t status{};
    // JackNoStartServer makes the open fail instead of launching a server.
    auto* client = jack_client_open ("nebrisk-loop", JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "nebrisk-jack-loop: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const char* playNames[] = {"play_1", "play_2"};
    const char* captureNames[] = {"capture_1", "capture_2"};

    for (int ch = 0; ch < 2; ++ch)
    {
        loop.play[ch] = jack_port_register (client, playNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.capture[ch] = jack_port_register (client, captureNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, &loop);
    jack_set_xrun_callback (client, noteXrun, &loop);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "nebrisk-jack-loop: cannot activate\n");
        return 1;
    }

    // The name JACK actually assigned is used to build port paths, since it can differ from the
    // name requested.
    const std::string self = jack_get_client_name (client);
    bool connected = true;

    for (int ch = 0; ch < 2; ++ch)
    {
        // connect runs before the && is evaluated, so every connection is tried even after one has
        // failed.
        connected = connect (client, self + ":" + playNames[ch], peer + ":" + argv[4 + ch]) && connected;
        connected = connect (client, peer + ":" + argv[6 + ch], self + ":" + captureNames[ch]) && connected;
    }

    if (!connected)
        return 1;

    // Let the new connections reach the graph before the first played sample.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    loop.running = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (!loop.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    // Deactivating stops the process thread before main reads position, output and the xrun log.
    jack_deactivate (client);
    jack_client_close (client);

    if (!loop.done)
    {
        std::fprintf (stderr, "nebrisk-jack-loop: recorded only %zu of %zu frames in 60 s\n", loop.position,
                      loop.totalFrames);
        return 1;
    }

    std::ofstream xruns (std::string (argv[2]) + ".xruns");

    for (size_t i = 0; i < loop.xrunCount; ++i)
        xruns << loop.xrunFrames[i] << '\n';

    if (loop.xrunCount > 0)
        std::printf ("nebrisk-jack-loop: JACK reported %zu xruns while recording\n", loop.xrunCount.load());

    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (loop.output.data()),
               (std::streamsize) (loop.output.size() * sizeof (float)));
    // Returns 1 if writing either the xrun file or the output file failed.
    return out && xruns ? 0 : 1;
}
