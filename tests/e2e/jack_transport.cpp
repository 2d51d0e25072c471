// nebrisk-jack-transport: a small JACK client that plays a constant stereo signal into another
// client, records one sample from the middle of each of its output blocks, the first sample and
// where within the block the signal first moves away from it, and drives the JACK transport:
// stopped first, then located and rolling, then relocated while rolling.
//   nebrisk-jack-transport PEER IN_L IN_R OUT_L OUT_R STOPPED_FRAMES LOCATE_FRAME RELOCATE_FRAME
//                          ROLLING_FRAMES OUT.txt
// OUT.txt gets one line per process cycle: "ROLLING FRAME LEFT RIGHT LEFT0 RIGHT0 CHANGE" (transport
// state and frame as this client saw them in that cycle, the middle samples, the first samples,
// and the first offset in the block where either channel is more than a hundredth away from its
// first sample, or -1). OUT.txt.xruns gets one line per xrun JACK reported while recording: the
// number of cycles recorded when the report came.
#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float levelLeft = 0.3f;
constexpr float levelRight = 0.7f;

struct Cycle
{
    int rolling;
    jack_nframes_t frame;
    float left, right;
    float firstLeft, firstRight;
    int change;
};

/** The first offset where either channel moves more than a hundredth from its first sample. */
int firstChange (const float* left, const float* right, jack_nframes_t frames)
{
    for (jack_nframes_t i = 1; i < frames; ++i)
        if (std::fabs (left[i] - left[0]) > 0.01f || std::fabs (right[i] - right[0]) > 0.01f)
            return (int) i;

    return -1;
}

struct Client
{
    jack_client_t* jack = nullptr;
    jack_port_t* play[2]{};
    jack_port_t* capture[2]{};
    std::vector<Cycle> cycles;
    std::atomic<size_t> count{0};
    std::atomic<bool> recording{false};
    std::atomic<jack_nframes_t> recordedFrames{0};

    // Filled by JACK's notification thread while the process thread records.
    static constexpr size_t maxXruns = 256;
    std::atomic<size_t> xrunCycles[maxXruns]{};
    std::atomic<size_t> xrunCount{0};
};

int noteXrun (void* arg)
{
    auto& c = *static_cast<Client*> (arg);

    if (c.recording)
        if (const auto n = c.xrunCount.load(); n < Client::maxXruns)
        {
            c.xrunCycles[n] = c.count.load();
            c.xrunCount = n + 1;
        }

    return 0;
}

int process (jack_nframes_t frames, void* arg)
{
    auto& c = *static_cast<Client*> (arg);
    jack_position_t position{};
    const auto state = jack_transport_query (c.jack, &position);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (c.play[ch], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            out[i] = ch == 0 ? levelLeft : levelRight;
    }

    if (c.recording && c.count < c.cycles.size())
    {
        const auto* left = static_cast<const float*> (jack_port_get_buffer (c.capture[0], frames));
        const auto* right = static_cast<const float*> (jack_port_get_buffer (c.capture[1], frames));
        c.cycles[c.count] = {state == JackTransportRolling ? 1 : 0,
                             position.frame,
                             left[frames / 2],
                             right[frames / 2],
                             left[0],
                             right[0],
                             firstChange (left, right, frames)};
        ++c.count;
        c.recordedFrames += frames;
    }

    return 0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    if (jack_connect (client, from.c_str(), to.c_str()) == 0)
        return true;

    std::fprintf (stderr, "nebrisk-jack-transport: cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}

bool waitFor (Client& c, jack_nframes_t frames)
{
    const auto target = c.recordedFrames + frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (c.recordedFrames < target)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 11)
    {
        std::fprintf (stderr, "usage: nebrisk-jack-transport PEER IN_L IN_R OUT_L OUT_R STOPPED_FRAMES "
                              "LOCATE_FRAME RELOCATE_FRAME ROLLING_FRAMES OUT.txt\n");
        return 2;
    }

    const std::string peer = argv[1];
    const auto stoppedFrames = (jack_nframes_t) std::stoul (argv[6]);
    const auto locateFrame = (jack_nframes_t) std::stoul (argv[7]);
    const auto relocateFrame = (jack_nframes_t) std::stoul (argv[8]);
    const auto rollingFrames = (jack_nframes_t) std::stoul (argv[9]);

    Client c;
    c.cycles.resize ((stoppedFrames + 2 * rollingFrames) / 16 + 1024);

    jack_status_t status{};
    auto* client = jack_client_open ("nebrisk-transport", JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "nebrisk-jack-transport: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    c.jack = client;
    const char* playNames[] = {"play_1", "play_2"};
    const char* captureNames[] = {"capture_1", "capture_2"};

    for (int ch = 0; ch < 2; ++ch)
    {
        c.play[ch] = jack_port_register (client, playNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        c.capture[ch] = jack_port_register (client, captureNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_transport_stop (client);
    jack_transport_locate (client, 0);
    jack_set_process_callback (client, process, &c);
    jack_set_xrun_callback (client, noteXrun, &c);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "nebrisk-jack-transport: cannot activate\n");
        return 1;
    }

    const std::string self = jack_get_client_name (client);
    bool connected = true;

    for (int ch = 0; ch < 2; ++ch)
    {
        connected = connect (client, self + ":" + playNames[ch], peer + ":" + argv[2 + ch]) && connected;
        connected = connect (client, peer + ":" + argv[4 + ch], self + ":" + captureNames[ch]) && connected;
    }

    if (!connected)
        return 1;

    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    c.recording = true;
    bool ok = waitFor (c, stoppedFrames);

    jack_transport_locate (client, locateFrame);
    jack_transport_start (client);
    ok = ok && waitFor (c, rollingFrames);
    jack_transport_locate (client, relocateFrame);
    ok = ok && waitFor (c, rollingFrames);
    jack_transport_stop (client);

    c.recording = false;
    jack_deactivate (client);
    jack_client_close (client);

    if (!ok)
    {
        std::fprintf (stderr, "nebrisk-jack-transport: the JACK server stopped calling\n");
        return 1;
    }

    auto* out = std::fopen (argv[10], "w");

    if (out == nullptr)
    {
        std::fprintf (stderr, "nebrisk-jack-transport: cannot write %s\n", argv[10]);
        return 1;
    }

    for (size_t i = 0; i < c.count; ++i)
        std::fprintf (out, "%d %u %.9g %.9g %.9g %.9g %d\n", c.cycles[i].rolling, c.cycles[i].frame,
                      (double) c.cycles[i].left, (double) c.cycles[i].right, (double) c.cycles[i].firstLeft,
                      (double) c.cycles[i].firstRight, c.cycles[i].change);

    std::fclose (out);

    auto* xruns = std::fopen ((std::string (argv[10]) + ".xruns").c_str(), "w");

    if (xruns == nullptr)
    {
        std::fprintf (stderr, "nebrisk-jack-transport: cannot write %s.xruns\n", argv[10]);
        return 1;
    }

    for (size_t i = 0; i < c.xrunCount; ++i)
        std::fprintf (xruns, "%zu\n", c.xrunCycles[i].load());

    std::fclose (xruns);

    if (c.xrunCount > 0)
        std::printf ("nebrisk-jack-transport: JACK reported %zu xruns while recording\n", c.xrunCount.load());

    return 0;
}
