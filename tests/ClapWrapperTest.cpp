// The CLAP wrapper through its own entry, as a host drives it: what the plug-in changes itself on
// the message thread (a knob's gesture, the RESET button) reaches the host as gesture and value
// events, through flush when the host is not processing (after asking for one) and through
// process when it is; what the host set is never sent back. A pattern edit, which no parameter
// carries, marks the host's session dirty; nothing else does. A host's reset leaves nothing of
// past input in the output. A host that polls file descriptors holds JUCE's while the editor
// exists, in step as JUCE adds and drops them, and none after. The plug-in's texts, and numbers
// a user types, read the same in a decimal-comma locale. A host's call that CLAP's rules forbid
// (its thread, or the instance's state) is refused and said once through the host's log; legal
// use says nothing.
#include "actions/ChaosReset.h"
#include "formats/clap/ClapInstance.h"
#include "formats/clap/ClapParams.h"
#include "helpers/MessageThreadInCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

extern "C" const clap_plugin_entry clap_entry;

namespace clap = nebrisk::clap;
namespace params = nebrisk::params;

namespace
{
// A thread the test runs as the host's audio thread.
thread_local bool audioWorker = false;

struct Host
{
    clap_host host{};
    // thread-check: the main thread is the one that made the host; the audio threads are the
    // test's audio workers, and this main thread too while `audioOnMain` (a host may process there).
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> audioOnMain{true};
    std::mutex logLock;
    std::vector<std::pair<std::int32_t, std::string>> logged;
    std::atomic<int> flushRequests{0};
    std::atomic<int> dirtyMarks{0};
    std::atomic<bool> callbackRequested{false};
    bool offerFds = false;
    std::set<int> fds;
    int fdMisuses = 0;

    const clap_host_posix_fd_support fdSupport{[] (const clap_host* h, int fd, clap_posix_fd_flags_t)
                                               {
                                                   if (!of (h).fds.insert (fd).second)
                                                       ++of (h).fdMisuses;
                                                   return true;
                                               },
                                               [] (const clap_host*, int, clap_posix_fd_flags_t) { return true; },
                                               [] (const clap_host* h, int fd)
                                               {
                                                   if (of (h).fds.erase (fd) != 1)
                                                       ++of (h).fdMisuses;
                                                   return true;
                                               }};

    static Host& of (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    const clap_host_params params{[] (const clap_host*, std::uint32_t) {},
                                  [] (const clap_host*, clap_id, std::uint32_t) {},
                                  [] (const clap_host* h) { ++of (h).flushRequests; }};

    const clap_host_state state{[] (const clap_host* h) { ++of (h).dirtyMarks; }};

    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }
    bool isAudioThread() const { return audioWorker || (isMainThread() && audioOnMain); }

    const clap_host_thread_check threadCheck{[] (const clap_host* h) { return of (h).isMainThread(); },
                                             [] (const clap_host* h) { return of (h).isAudioThread(); }};

    const clap_host_log log{[] (const clap_host* h, std::int32_t severity, const char* message)
                            {
                                const std::lock_guard<std::mutex> lock (of (h).logLock);
                                of (h).logged.emplace_back (severity, message);
                            }};

    /** What the plug-in said of the host's own misbehaviour. */
    std::vector<std::string> misbehaving()
    {
        const std::lock_guard<std::mutex> lock (logLock);
        std::vector<std::string> lines;
        for (const auto& [severity, message] : logged)
            if (severity == CLAP_LOG_HOST_MISBEHAVING)
                lines.push_back (message);
        return lines;
    }

    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "test";
        host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host* h, const char* id) -> const void*
        {
            if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && of (h).offerFds)
                return &of (h).fdSupport;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &of (h).state;
            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &of (h).threadCheck;
            if (std::strcmp (id, CLAP_EXT_LOG) == 0)
                return &of (h).log;
            return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &of (h).params : nullptr;
        };
        host.request_restart = host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { of (h).callbackRequested = true; };
    }
};

/** What the plug-in pushes: type, parameter ID and (for values) the value. */
struct Sent
{
    std::uint16_t type;
    clap_id id;
    double value;

    bool operator== (const Sent& o) const { return type == o.type && id == o.id && value == o.value; }
};

std::ostream& operator<< (std::ostream& out, const Sent& s)
{
    return out << "{" << s.type << " " << s.id << " " << s.value << "}";
}

struct Collector
{
    std::vector<Sent> sent;
    clap_output_events list{
        this, [] (const clap_output_events* l, const clap_event_header* e)
        {
            auto& self = *static_cast<Collector*> (l->ctx);
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto& v = reinterpret_cast<const clap_event_param_value&> (*e);
                self.sent.push_back ({e->type, v.param_id, v.value});
            }
            else
                self.sent.push_back ({e->type, reinterpret_cast<const clap_event_param_gesture&> (*e).param_id, 0.0});
            return true;
        }};
};

struct InputEvents
{
    std::vector<clap_event_param_value> events;
    clap_input_events list{this,
                           [] (const clap_input_events* l)
                           { return (std::uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); },
                           [] (const clap_input_events* l, std::uint32_t i) -> const clap_event_header*
                           { return &static_cast<InputEvents*> (l->ctx)->events[i].header; }};

    void add (clap_id id, double value)
    {
        clap_event_param_value e{};
        e.header = {sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back (e);
    }
};

enum class Stage
{
    created,
    initialised,
    active
};

/** One plug-in from the module's entry, by default initialised and active at 48 kHz. It keeps
    to CLAP's rules, and at the end checks that the plug-in said nothing of the host's
    misbehaviour, unless a test misbehaves on purpose. */
struct Plugin
{
    Host host;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);
    bool active = false, processing = false, destroyed = false, misbehaves = false;

    explicit Plugin (Stage stage = Stage::active, bool offerFds = false)
    {
        host.offerFds = offerFds;
        clap_entry.init ("");
        const auto* factory = static_cast<const clap_plugin_factory*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id);

        if (stage != Stage::created)
            init();
        if (stage == Stage::active)
            activate();
    }

    ~Plugin()
    {
        host.audioOnMain = true;

        if (!destroyed)
        {
            if (processing)
                stop();
            if (active)
                plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }

        clap_entry.deinit();

        if (!misbehaves)
        {
            EXPECT_EQ (host.misbehaving(), std::vector<std::string>{})
                << "the plug-in says the host broke CLAP's rules";
        }
    }

    void init()
    {
        plugin->init (plugin);
        params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    }

    void activate() { active = plugin->activate (plugin, 48000.0, 1, 256); }

    void start() { processing = plugin->start_processing (plugin); }

    void stop()
    {
        plugin->stop_processing (plugin);
        processing = false;
    }

    const void* extension (const char* id) { return plugin->get_extension (plugin, id); }

    RavokDistortionProcessor& processor() { return *clap::ClapInstance::of (plugin).getProcessor(); }

    /** One block of noise at `level` (0: silence) in; the largest output sample. */
    float processLevel (float level, juce::Random& random)
    {
        for (auto* channel : {&left, &right})
            for (auto& x : *channel)
                x = level * (random.nextFloat() * 2.0f - 1.0f);

        process();
        float peak = 0.0f;
        for (auto* channel : {&left, &right})
            for (auto x : *channel)
                peak = std::max (peak, std::abs (x));
        return peak;
    }

    std::vector<Sent> process (const clap_input_events* in = nullptr)
    {
        Collector out;
        EXPECT_EQ (processStatus (in, &out), CLAP_PROCESS_CONTINUE);
        return out.sent;
    }

    clap_process_status processStatus (const clap_input_events* in = nullptr, Collector* out = nullptr)
    {
        Collector dropped;
        InputEvents none;
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer audioIn{channels, nullptr, 2, 0, 0}, audioOut{channels, nullptr, 2, 0, 0};
        clap_process data{};
        data.frames_count = 256;
        data.audio_inputs = &audioIn;
        data.audio_outputs = &audioOut;
        data.audio_inputs_count = data.audio_outputs_count = 1;
        data.in_events = in != nullptr ? in : &none.list;
        data.out_events = out != nullptr ? &out->list : &dropped.list;
        return plugin->process (plugin, &data);
    }

    std::vector<Sent> flush (const clap_input_events* in = nullptr)
    {
        Collector out;
        InputEvents none;
        params->flush (plugin, in != nullptr ? in : &none.list, &out.list);
        return out.sent;
    }

    void mainThreadCallbacks()
    {
        while (host.callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
    }
};

/** Runs `f` on JUCE's message thread (the wrapper's runtime runs it on a thread of its own). */
void onMessageThread (std::function<void()> f)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* context) -> void*
        {
            (*static_cast<std::function<void()>*> (context))();
            return nullptr;
        },
        &f);
}

/** A knob dragged as the editor's attachment does it: a gesture around two values. */
void dragKnob (juce::RangedAudioParameter& param, float first, float second)
{
    onMessageThread (
        [&]
        {
            param.beginChangeGesture();
            param.setValueNotifyingHost (first);
            param.setValueNotifyingHost (second);
            param.endChangeGesture();
        });
}

/** LC_NUMERIC in a locale that writes decimals with a comma, as a Qt or GTK host leaves it for a
    German user (setlocale (LC_ALL, "")), until this goes. Set before a plug-in exists and put back
    after it is gone: no other thread reads the locale meanwhile. */
struct CommaLocale
{
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    const bool isSet = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                       std::strcmp (std::localeconv()->decimal_point, ",") == 0;

    ~CommaLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }
};

clap_id idOf (const char* parameterId)
{
    for (int i = 0; i < params::numParameters; ++i)
        if (std::strcmp (params::parameterTable[i].id, parameterId) == 0)
            return clap::parameterIds[i];
    return CLAP_INVALID_ID;
}

} // namespace

//==============================================================================
// Not processing: the host is asked for a flush, and the flush carries the gesture in order.
// Processing: the next block carries it, and no flush is asked for.
TEST (ClapWrapper, OwnGesturesReachTheHostThroughFlushAndProcess)
{
    Plugin p;
    auto& drive = *p.processor().parameters.getParameter ("drive");
    auto& mode = *p.processor().parameters.getParameter ("mode");
    const auto driveId = idOf ("drive"), modeId = idOf ("mode");

    dragKnob (drive, 0.25f, 0.75f);
    EXPECT_GE (p.host.flushRequests.load(), 1) << "the host was not asked for a flush";
    EXPECT_EQ (p.flush(), (std::vector<Sent>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, driveId, 0.0},
                                             {CLAP_EVENT_PARAM_VALUE, driveId, 0.25},
                                             {CLAP_EVENT_PARAM_VALUE, driveId, 0.75},
                                             {CLAP_EVENT_PARAM_GESTURE_END, driveId, 0.0}}));
    EXPECT_TRUE (p.flush().empty()) << "a flush sent the same changes twice";

    p.start();
    const auto requestsBefore = p.host.flushRequests.load();
    dragKnob (mode, mode.convertTo0to1 (2.0f), mode.convertTo0to1 (3.0f));
    EXPECT_EQ (p.process(), (std::vector<Sent>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, modeId, 0.0},
                                               {CLAP_EVENT_PARAM_VALUE, modeId, 2.0},
                                               {CLAP_EVENT_PARAM_VALUE, modeId, 3.0},
                                               {CLAP_EVENT_PARAM_GESTURE_END, modeId, 0.0}}))
        << "a choice goes out as its index";
    EXPECT_EQ (p.host.flushRequests.load(), requestsBefore) << "a flush was asked for while processing";
    EXPECT_TRUE (p.process().empty());
    p.stop();
}

// RESET changes eight parameters in one gesture each: every one begins, ends, and ends at the
// value the plug-in now reports.
TEST (ClapWrapper, ResetButtonSendsAGestureAndValuePerParameter)
{
    Plugin p;
    onMessageThread ([&] { nebrisk::actions::runReset (p.processor()); });
    const auto sent = p.flush();

    int changed = 0;
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto id = clap::parameterIds[i];
        std::vector<Sent> own;
        for (const auto& s : sent)
            if (s.id == id)
                own.push_back (s);

        if (own.empty())
            continue;

        ++changed;
        SCOPED_TRACE (params::parameterTable[i].id);
        double now = 0.0;
        ASSERT_TRUE (p.params->get_value (p.plugin, id, &now));
        ASSERT_GE (own.size(), 2u);
        EXPECT_EQ (own.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (own.back().type, CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_EQ (own[own.size() - 2], (Sent{CLAP_EVENT_PARAM_VALUE, id, now}));
    }

    EXPECT_GE (changed, 6) << "RESET's changes did not reach the host";
    EXPECT_EQ (p.host.dirtyMarks.load(), 1) << "the pattern RESET cleared did not mark the session dirty";
}

// Values from the host, by process or by flush, and a state the host loads, are not sent back.
TEST (ClapWrapper, HostValuesAreNotEchoed)
{
    Plugin p;
    InputEvents in;
    in.add (idOf ("drive"), 0.6);
    in.add (idOf ("filterType"), 2.0);

    p.start();
    EXPECT_TRUE (p.process (&in.list).empty());
    p.mainThreadCallbacks(); // the listeners hear the host's values here
    EXPECT_TRUE (p.process().empty()) << "a value from the host was sent back";
    p.stop();

    InputEvents more;
    more.add (idOf ("mix"), 0.2);
    EXPECT_TRUE (p.flush (&more.list).empty());
    p.mainThreadCallbacks();
    EXPECT_TRUE (p.flush().empty()) << "a value flushed by the host was sent back";

    // A state: the host rescans its values.
    juce::MemoryBlock state;
    p.processor().getStateInformation (state);
    dragKnob (*p.processor().parameters.getParameter ("output"), 0.1f, 0.1f);
    p.flush();
    struct Reader
    {
        juce::MemoryBlock& bytes;
        std::size_t pos = 0;
        clap_istream stream{this,
                            [] (const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t
                            {
                                auto& self = *static_cast<Reader*> (s->ctx);
                                const auto n = std::min<std::uint64_t> (size, self.bytes.getSize() - self.pos);
                                std::memcpy (buffer, static_cast<const char*> (self.bytes.getData()) + self.pos, n);
                                self.pos += n;
                                return (std::int64_t) n;
                            }};
    } reader{state};
    const auto* stateExt = static_cast<const clap_plugin_state*> (p.plugin->get_extension (p.plugin, CLAP_EXT_STATE));
    ASSERT_TRUE (stateExt->load (p.plugin, &reader.stream));
    EXPECT_TRUE (p.flush().empty()) << "a loaded state's values were sent back";
    EXPECT_EQ (p.host.dirtyMarks.load(), 0) << "parameter changes travel as events, a loaded state is no edit";
}

//==============================================================================
// After loud input, `reset` leaves silence out for silence in: in the filters' and the
// oversampler's ringing, and in a stutter replaying what it captured. Without it, each case does
// ring on (else the case would prove nothing).
TEST (ClapWrapper, ResetLeavesSilenceAfterLoudInput)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, double>> settings; // host values
        const char* stutterRow;
    };

    const Case cases[] = {
        {"a ringing band-pass", {{"filterType", 2.0}, {"filterReso", 1.0}, {"filterCutoff", 0.3}, {"mix", 1.0}}, ""},
        {"a stutter over every step", {{"glitchOn", 1.0}, {"mix", 1.0}}, "g000000000000000"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool withReset : {false, true})
        {
            Plugin p;
            InputEvents settings;
            for (const auto& [id, value] : c.settings)
                settings.add (idOf (id), value);
            p.flush (&settings.list);
            p.processor().pattern.setRowText (0, c.stutterRow[0] != 0 ? c.stutterRow : "0000000000000000");

            juce::Random random (7);
            p.start();
            for (int block = 0; block < 40; ++block)
                p.processLevel (0.9f, random);

            if (withReset)
                p.plugin->reset (p.plugin);

            float peak = 0.0f;
            for (int block = 0; block < 4; ++block)
                peak = std::max (peak, p.processLevel (0.0f, random));
            p.stop();

            if (withReset)
                EXPECT_EQ (peak, 0.0f) << "silence after reset is not silent";
            else
                EXPECT_GT (peak, 1.0e-3f) << "no tail without reset: the case shows nothing";
        }
    }
}

//==============================================================================
// The host frees an instance while JUCE's message thread is inside a callback (as inside the
// parameter tree's timer, which reads the processor): destroy waits until the callback is done.
// Another instance keeps JUCE's thread running, as in a session with two.
TEST (ClapWrapper, DestroyWaitsForJucesMessageThreadToLeaveACallback)
{
    Plugin other;
    auto p = std::make_unique<Plugin>();
    MessageThreadInCallback callback;
    ASSERT_TRUE (callback.start (300)) << "JUCE's message thread runs nothing";

    p.reset();
    EXPECT_FALSE (callback.inside.load()) << "the processor was freed while JUCE's message thread was in a callback";
}

//==============================================================================
// The editor's loop driven through file descriptors alone: the host holds exactly JUCE's while
// the editor exists, follows JUCE as it adds and drops one (on the host's main thread at once,
// from another thread by the next main-thread callback), runs JUCE's callback for a ready one,
// and holds none after destroy.
TEST (ClapWrapper, HostHoldsJucesDescriptorsInStep)
{
    Plugin p (Stage::active, true);
    const auto* gui = static_cast<const clap_plugin_gui*> (p.plugin->get_extension (p.plugin, CLAP_EXT_GUI));
    const auto* fdExt = static_cast<const clap_plugin_posix_fd_support*> (
        p.plugin->get_extension (p.plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    ASSERT_NE (gui, nullptr) << "no editor for a host that polls descriptors";
    ASSERT_NE (fdExt, nullptr);

    auto jucesFds = [] { return nebrisk::formats::HostDrivenMessageLoop::registeredFds(); };
    auto held = [&] { return std::vector<int> (p.host.fds.begin(), p.host.fds.end()); };

    ASSERT_TRUE (gui->create (p.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (p.host.fds.empty());
    EXPECT_EQ (held(), jucesFds());

    // Added and dropped on this thread, now JUCE's message thread.
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);
    int calls = 0;
    juce::LinuxEventLoop::registerFdCallback (pipeFds[0],
                                              [&] (int fd)
                                              {
                                                  char byte;
                                                  [[maybe_unused]] auto n = ::read (fd, &byte, 1);
                                                  ++calls;
                                              });
    EXPECT_EQ (p.host.fds.count (pipeFds[0]), 1u) << "a descriptor JUCE added was not registered";
    EXPECT_EQ (held(), jucesFds());

    [[maybe_unused]] auto written = ::write (pipeFds[1], "x", 1);
    fdExt->on_fd (p.plugin, pipeFds[0], CLAP_POSIX_FD_READ);
    EXPECT_EQ (calls, 1) << "on_fd did not run JUCE's callback for the descriptor";

    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    EXPECT_EQ (p.host.fds.count (pipeFds[0]), 0u) << "a descriptor JUCE dropped is still registered";

    // Added on another thread: the host hears of it on its main thread.
    std::thread ([&] { juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [] (int) {}); }).join();
    EXPECT_TRUE (p.host.callbackRequested.load());
    p.mainThreadCallbacks();
    EXPECT_EQ (p.host.fds.count (pipeFds[0]), 1u);
    EXPECT_EQ (held(), jucesFds());
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);

    gui->destroy (p.plugin);
    EXPECT_TRUE (p.host.fds.empty()) << "descriptors left registered after destroy";
    EXPECT_EQ (p.host.fdMisuses, 0) << "a descriptor registered twice or dropped unknown";
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
}

//==============================================================================
/** What `f` gives, run on a thread of the test's that the host counts as its audio thread, not
    as its main thread. */
std::int64_t onAudioThread (const std::function<std::int64_t()>& f)
{
    std::int64_t result = 0;
    std::thread (
        [&]
        {
            audioWorker = true;
            result = f();
        })
        .join();
    return result;
}

/** What `f` gives, run on a thread that is neither the host's main thread nor its audio thread. */
std::int64_t onOtherThread (const std::function<std::int64_t()>& f)
{
    std::int64_t result = 0;
    std::thread ([&] { result = f(); }).join();
    return result;
}

/** A flush that sets Drive to 0.9. */
std::int64_t flushDrive (Plugin& p)
{
    InputEvents in;
    in.add (idOf ("drive"), 0.9);
    Collector out;
    static_cast<const clap_plugin_params*> (p.extension (CLAP_EXT_PARAMS))->flush (p.plugin, &in.list, &out.list);
    return 0;
}

/** Whether Drive is at 0.9, asked on the main thread. */
std::int64_t driveTook (Plugin& p)
{
    double value = 0.0;
    return p.params->get_value (p.plugin, idOf ("drive"), &value) && value == 0.9 ? 1 : 0;
}

// Each call that CLAP's rules forbid is refused (what the entry gives back, or what shows that it
// did nothing), and said through the host's log as host misbehaving in one line naming the
// function: said once, however often the host does it. One seen before init is said once init has
// the host's log.
TEST (ClapWrapper, MisuseIsRefusedAndSaidOnce)
{
    struct Case
    {
        const char* misuse;
        const char* function; // as the log line must name it
        Stage stage;
        std::function<void (Plugin&)> setUp; // legal calls that lead to the misuse
        std::function<std::int64_t (Plugin&)> call;
        std::int64_t refused;
    };

    const auto audioElsewhere = [] (Plugin& p) { p.host.audioOnMain = false; };
    const auto start = [] (Plugin& p) { p.start(); };

    const Case cases[] = {
        {"process without start_processing",
         "clap_plugin.process",
         Stage::active,
         {},
         [] (Plugin& p) { return (std::int64_t) p.processStatus(); },
         CLAP_PROCESS_ERROR},
        {"process while not active",
         "clap_plugin.process",
         Stage::initialised,
         {},
         [] (Plugin& p) { return (std::int64_t) p.processStatus(); },
         CLAP_PROCESS_ERROR},
        {"process off the audio thread", "clap_plugin.process", Stage::active,
         [&] (Plugin& p)
         {
             p.start();
             audioElsewhere (p);
         },
         [] (Plugin& p) { return (std::int64_t) p.processStatus(); }, CLAP_PROCESS_ERROR},
        {"activate twice",
         "clap_plugin.activate",
         Stage::active,
         {},
         [] (Plugin& p) { return (std::int64_t) p.plugin->activate (p.plugin, 48000.0, 1, 256); },
         0},
        {"activate before init",
         "clap_plugin.activate",
         Stage::created,
         {},
         [] (Plugin& p) { return (std::int64_t) p.plugin->activate (p.plugin, 48000.0, 1, 256); },
         0},
        {"activate off the main thread",
         "clap_plugin.activate",
         Stage::initialised,
         {},
         [] (Plugin& p)
         { return onAudioThread ([&] { return (std::int64_t) p.plugin->activate (p.plugin, 48000.0, 1, 256); }); },
         0},
        {"deactivate while processing (then a block still plays)", "clap_plugin.deactivate", Stage::active, start,
         [] (Plugin& p)
         {
             p.plugin->deactivate (p.plugin);
             return (std::int64_t) p.processStatus();
         },
         CLAP_PROCESS_CONTINUE},
        {"deactivate while not active",
         "clap_plugin.deactivate",
         Stage::initialised,
         {},
         [] (Plugin& p)
         {
             p.plugin->deactivate (p.plugin);
             return std::int64_t (0);
         },
         0},
        {"start_processing while not active",
         "clap_plugin.start_processing",
         Stage::initialised,
         {},
         [] (Plugin& p) { return (std::int64_t) p.plugin->start_processing (p.plugin); },
         0},
        {"start_processing off the audio thread", "clap_plugin.start_processing", Stage::active, audioElsewhere,
         [] (Plugin& p) { return (std::int64_t) p.plugin->start_processing (p.plugin); }, 0},
        {"start_processing twice (still processing)", "clap_plugin.start_processing", Stage::active, start,
         [] (Plugin& p) { return (std::int64_t) p.plugin->start_processing (p.plugin); }, 1},
        {"stop_processing while not processing",
         "clap_plugin.stop_processing",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             p.plugin->stop_processing (p.plugin);
             return std::int64_t (0);
         },
         0},
        {"reset while not active",
         "clap_plugin.reset",
         Stage::initialised,
         {},
         [] (Plugin& p)
         {
             p.plugin->reset (p.plugin);
             return std::int64_t (0);
         },
         0},
        {"init twice (still initialised)",
         "clap_plugin.init",
         Stage::initialised,
         {},
         [] (Plugin& p) { return (std::int64_t) p.plugin->init (p.plugin); },
         1},
        {"init off the main thread",
         "clap_plugin.init",
         Stage::created,
         {},
         [] (Plugin& p) { return onOtherThread ([&] { return (std::int64_t) p.plugin->init (p.plugin); }); },
         0},
        {"get_extension before init",
         "clap_plugin.get_extension",
         Stage::created,
         {},
         [] (Plugin& p) { return (std::int64_t) (p.extension (CLAP_EXT_PARAMS) != nullptr); },
         0},
        {"on_main_thread from the audio thread",
         "clap_plugin.on_main_thread",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             return onAudioThread (
                 [&]
                 {
                     p.plugin->on_main_thread (p.plugin);
                     return std::int64_t (0);
                 });
         },
         0},
        {"params.get_value from the audio thread",
         "clap_plugin_params.get_value",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             double value = 0.0;
             return onAudioThread ([&]
                                   { return (std::int64_t) p.params->get_value (p.plugin, idOf ("drive"), &value); });
         },
         0},
        {"params.flush off the audio thread while active", "clap_plugin_params.flush", Stage::active, audioElsewhere,
         [] (Plugin& p)
         {
             flushDrive (p);
             return driveTook (p);
         },
         0},
        {"params.flush off the main thread while not active",
         "clap_plugin_params.flush",
         Stage::initialised,
         {},
         [] (Plugin& p)
         {
             onAudioThread ([&] { return flushDrive (p); });
             return driveTook (p);
         },
         0},
        {"state.save off the main thread",
         "clap_plugin_state.save",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             const auto* state = static_cast<const clap_plugin_state*> (p.extension (CLAP_EXT_STATE));
             clap_ostream sink{nullptr, [] (const clap_ostream*, const void*, std::uint64_t size)
                               { return (std::int64_t) size; }};
             return onOtherThread ([&] { return (std::int64_t) state->save (p.plugin, &sink); });
         },
         0},
        {"audio_ports_config.select while active",
         "clap_plugin_audio_ports_config.select",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             const auto* configs =
                 static_cast<const clap_plugin_audio_ports_config*> (p.extension (CLAP_EXT_AUDIO_PORTS_CONFIG));
             return (std::int64_t) configs->select (p.plugin, 1);
         },
         0},
        {"tail.get on neither the main nor the audio thread",
         "clap_plugin_tail.get",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             const auto* tail = static_cast<const clap_plugin_tail*> (p.extension (CLAP_EXT_TAIL));
             return onOtherThread ([&] { return (std::int64_t) tail->get (p.plugin); });
         },
         0},
        // Answered all the same: it only does not know the rate yet.
        {"latency.get while not active",
         "clap_plugin_latency.get",
         Stage::initialised,
         {},
         [] (Plugin& p)
         {
             const auto* latency = static_cast<const clap_plugin_latency*> (p.extension (CLAP_EXT_LATENCY));
             return (std::int64_t) latency->get (p.plugin);
         },
         0},
        {"gui.create off the main thread",
         "clap_plugin_gui.create",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             const auto* gui = static_cast<const clap_plugin_gui*> (p.extension (CLAP_EXT_GUI));
             return onAudioThread ([&] { return (std::int64_t) gui->create (p.plugin, CLAP_WINDOW_API_X11, false); });
         },
         0},
        {"timer-support.on_timer off the main thread",
         "clap_plugin_timer_support.on_timer",
         Stage::active,
         {},
         [] (Plugin& p)
         {
             const auto* timers = static_cast<const clap_plugin_timer_support*> (p.extension (CLAP_EXT_TIMER_SUPPORT));
             return onOtherThread (
                 [&]
                 {
                     timers->on_timer (p.plugin, 1);
                     return std::int64_t (0);
                 });
         },
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.misuse);
        Plugin p (c.stage);
        p.misbehaves = true;

        if (c.setUp)
            c.setUp (p);

        EXPECT_TRUE (p.host.misbehaving().empty()) << "the legal calls before the misuse were taken for one";
        EXPECT_EQ (c.call (p), c.refused) << "the first time";
        const auto saidAtOnce = p.host.misbehaving();
        EXPECT_EQ (c.call (p), c.refused) << "the second time";

        // Before init, the host's log is not the plug-in's to ask for.
        if (c.stage == Stage::created)
            p.init();
        else
            EXPECT_EQ (saidAtOnce.size(), 1u) << "not said at once";

        const auto said = p.host.misbehaving();
        EXPECT_EQ (said.size(), 1u) << "said other than once";

        for (const auto& line : said)
        {
            EXPECT_NE (line.find (c.function), std::string::npos)
                << "the log line does not name the function: " << line;
            EXPECT_EQ (line.find ('\n'), std::string::npos) << "not one line";
        }
    }
}

// A destroy while active frees all the same, and says so.
TEST (ClapWrapper, DestroyWhileActiveIsSaid)
{
    Plugin p;
    p.misbehaves = true;
    p.plugin->destroy (p.plugin);
    p.destroyed = true;

    const auto said = p.host.misbehaving();
    ASSERT_EQ (said.size(), 1u);
    EXPECT_NE (said[0].find ("clap_plugin.destroy"), std::string::npos) << said[0];
}

// Legal use, with the host's audio on its main thread or on a thread of its own, says nothing at
// all: init, calls of every extension while active, processing with a flush and a reset between
// blocks, a port configuration chosen while deactivated, destroy.
TEST (ClapWrapper, LegalUseSaysNothing)
{
    for (const bool audioOnItsOwnThread : {false, true})
    {
        SCOPED_TRACE (audioOnItsOwnThread ? "audio on a thread of its own" : "audio on the main thread");
        Plugin p (Stage::created);
        p.host.audioOnMain = !audioOnItsOwnThread;
        const auto audio = [&] (const std::function<std::int64_t()>& f)
        { return audioOnItsOwnThread ? onAudioThread (f) : f(); };

        ASSERT_TRUE (p.plugin->init (p.plugin));
        const auto* params = static_cast<const clap_plugin_params*> (p.extension (CLAP_EXT_PARAMS));
        EXPECT_EQ (audio ([&] { return (std::int64_t) (p.extension (CLAP_EXT_PARAMS) == params); }), 1)
            << "get_extension is thread-safe";
        const auto* state = static_cast<const clap_plugin_state*> (p.extension (CLAP_EXT_STATE));
        const auto* ports = static_cast<const clap_plugin_audio_ports*> (p.extension (CLAP_EXT_AUDIO_PORTS));
        const auto* configs =
            static_cast<const clap_plugin_audio_ports_config*> (p.extension (CLAP_EXT_AUDIO_PORTS_CONFIG));
        const auto* latency = static_cast<const clap_plugin_latency*> (p.extension (CLAP_EXT_LATENCY));
        const auto* tail = static_cast<const clap_plugin_tail*> (p.extension (CLAP_EXT_TAIL));
        const auto* gui = static_cast<const clap_plugin_gui*> (p.extension (CLAP_EXT_GUI));
        ASSERT_TRUE (params != nullptr && state != nullptr && ports != nullptr && configs != nullptr &&
                     latency != nullptr && tail != nullptr && gui != nullptr);

        ASSERT_TRUE (configs->select (p.plugin, 2)) << "stereo, while not active";
        ASSERT_TRUE (p.plugin->activate (p.plugin, 48000.0, 1, 256));

        // The main thread's calls while active.
        clap_param_info info{};
        double value = 0.0;
        char text[64];
        clap_audio_port_info port{};
        clap_audio_ports_config config{};
        clap_ostream sink{nullptr,
                          [] (const clap_ostream*, const void*, std::uint64_t size) { return (std::int64_t) size; }};
        const char* api = nullptr;
        bool floating = true;
        EXPECT_EQ (params->count (p.plugin), (std::uint32_t) params::numParameters);
        EXPECT_TRUE (params->get_info (p.plugin, 0, &info));
        EXPECT_TRUE (params->get_value (p.plugin, info.id, &value));
        EXPECT_TRUE (params->value_to_text (p.plugin, info.id, value, text, sizeof (text)));
        EXPECT_TRUE (params->text_to_value (p.plugin, info.id, text, &value));
        EXPECT_TRUE (state->save (p.plugin, &sink));
        EXPECT_EQ (ports->count (p.plugin, true), 1u);
        EXPECT_TRUE (ports->get (p.plugin, 0, false, &port));
        EXPECT_EQ (configs->count (p.plugin), 2u);
        EXPECT_TRUE (configs->get (p.plugin, 0, &config));
        latency->get (p.plugin);
        tail->get (p.plugin);
        EXPECT_TRUE (gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (gui->get_preferred_api (p.plugin, &api, &floating));
        p.plugin->on_main_thread (p.plugin);

        // The audio thread's.
        EXPECT_EQ (audio (
                       [&]
                       {
                           InputEvents in;
                           in.add (idOf ("mix"), 0.5);
                           Collector out;
                           std::int64_t played = p.plugin->start_processing (p.plugin);
                           played += p.processStatus (&in.list) == CLAP_PROCESS_CONTINUE;
                           params->flush (p.plugin, &in.list, &out.list);
                           tail->get (p.plugin);
                           p.plugin->reset (p.plugin);
                           played += p.processStatus() == CLAP_PROCESS_CONTINUE;
                           p.plugin->stop_processing (p.plugin);
                           return played;
                       }),
                   3);

        p.plugin->deactivate (p.plugin);
        InputEvents in;
        in.add (idOf ("drive"), 0.3);
        Collector out;
        params->flush (p.plugin, &in.list, &out.list);
        EXPECT_TRUE (configs->select (p.plugin, 1)) << "mono, while not active";
        p.plugin->destroy (p.plugin);
        p.destroyed = true;

        const std::lock_guard<std::mutex> lock (p.host.logLock);
        EXPECT_TRUE (p.host.logged.empty()) << p.host.logged.size() << " lines, the first: " << p.host.logged[0].second;
    }
}

//==============================================================================
// In a decimal-comma locale every parameter's own texts ("50.0 %", "0.71", "-12.9 dB") read
// back as the values they show.
TEST (ClapWrapper, OwnTextsReadBackInADecimalCommaLocale)
{
    const CommaLocale locale;
    ASSERT_TRUE (locale.isSet) << "no decimal-comma locale; scripts/install-deps.sh test generates de_DE.UTF-8";
    Plugin p;

    for (std::uint32_t i = 0; i < p.params->count (p.plugin); ++i)
    {
        clap_param_info info{};
        ASSERT_TRUE (p.params->get_info (p.plugin, i, &info));
        SCOPED_TRACE (info.name);
        const auto stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const auto steps = stepped ? (int) (info.max_value - info.min_value) : 40;

        for (int k = 0; k <= steps; ++k)
        {
            const auto value = info.min_value + (info.max_value - info.min_value) * k / steps;
            char text[64], again[64];
            double back = -1.0;
            ASSERT_TRUE (p.params->value_to_text (p.plugin, info.id, value, text, sizeof (text)));

            if (!p.params->text_to_value (p.plugin, info.id, text, &back))
            {
                ADD_FAILURE() << "its own text '" << text << "' is refused";
                continue;
            }

            ASSERT_TRUE (p.params->value_to_text (p.plugin, info.id, back, again, sizeof (again)));
            EXPECT_STREQ (again, text);

            if (stepped)
            {
                EXPECT_EQ (back, value) << text;
            }
        }
    }
}

// What a user types into a host's field reads the same in any locale: a point, never a comma,
// and one sign, '+' as well as '-'.
TEST (ClapWrapper, TypedNumbersReadWithAPointInACommaLocale)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<double> plain;
    };

    const Case cases[] = {
        {"drive", "50.5 %", 50.5},    {"drive", " +12.5 ", 12.5}, {"output", "-12.9 dB", -12.9},
        {"output", "+3", 3.0},        {"output", "+-3", {}},      {"output", "-+3", {}},
        {"output", "++3", {}},        {"output", "+", {}},        {"output", "+ 3", {}},
        {"filterReso", "0.71", 0.71}, {"filterReso", "0,71", {}}, {"filterCutoff", "1.5e3 Hz", 1500.0},
        {"filterReso", "1e999", {}},  {"mode", "2.0", 2.0},       {"mode", "2.5", {}},
    };

    const CommaLocale locale;
    ASSERT_TRUE (locale.isSet) << "no decimal-comma locale; scripts/install-deps.sh test generates de_DE.UTF-8";
    Plugin p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " '" + c.text + "'");
        const auto id = idOf (c.id);
        double value = 0.0;
        const auto read = p.params->text_to_value (p.plugin, id, c.text, &value);
        EXPECT_EQ (read, c.plain.has_value()) << (read ? "read" : "refused");

        if (!read || !c.plain)
            continue;

        const auto plain =
            clap::plainFromClap (clap::indexOfId (id), *p.processor().parameters.getParameter (c.id), value);
        ASSERT_TRUE (plain.has_value());
        EXPECT_NEAR (*plain, *c.plain, 1.0e-4 * std::max (1.0, std::abs (*c.plain)));
    }
}

// JUCE lives only while a plug-in does, as in a host: the wrapper's runtime starts it and its
// message thread, and the last instance shuts both down. (A message manager kept across
// instances would keep the quit flag the stopped message thread leaves, and drop every message
// posted after it.)
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
