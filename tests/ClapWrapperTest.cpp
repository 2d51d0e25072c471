// The CLAP wrapper through its own entry, as a host drives it: what the plug-in changes itself on
// the message thread (a knob's gesture, the RESET button) reaches the host as gesture and value
// events, through flush when the host is not processing (after asking for one) and through
// process when it is; what the host set is never sent back. A pattern edit, which no parameter
// carries, marks the host's session dirty; nothing else does. A host's reset leaves nothing of
// past input in the output. A host that polls file descriptors holds JUCE's while the editor
// exists, in step as JUCE adds and drops them, and none after. The plug-in's texts, and numbers
// a user types, read the same in a decimal-comma locale.
#include "actions/ChaosReset.h"
#include "formats/clap/ClapInstance.h"
#include "formats/clap/ClapParams.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry clap_entry;

namespace clap = nebrisk::clap;
namespace formats = nebrisk::formats;

namespace
{
struct Host
{
    clap_host host{};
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

/** One plug-in from the module's entry, active at 48 kHz. */
struct Plugin
{
    Host host;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);

    explicit Plugin (bool offerFds = false)
    {
        host.offerFds = offerFds;
        clap_entry.init ("");
        const auto* factory = static_cast<const clap_plugin_factory*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id);
        plugin->init (plugin);
        params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        plugin->activate (plugin, 48000.0, 1, 256);
    }

    ~Plugin()
    {
        plugin->destroy (plugin);
        clap_entry.deinit();
    }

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
        InputEvents none;
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer audioIn{channels, nullptr, 2, 0, 0}, audioOut{channels, nullptr, 2, 0, 0};
        clap_process data{};
        data.frames_count = 256;
        data.audio_inputs = &audioIn;
        data.audio_outputs = &audioOut;
        data.audio_inputs_count = data.audio_outputs_count = 1;
        data.in_events = in != nullptr ? in : &none.list;
        data.out_events = &out.list;
        EXPECT_EQ (plugin->process (plugin, &data), CLAP_PROCESS_CONTINUE);
        return out.sent;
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
    for (int i = 0; i < formats::numParameters; ++i)
        if (std::strcmp (formats::parameterTable[i].id, parameterId) == 0)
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

    p.plugin->start_processing (p.plugin);
    const auto requestsBefore = p.host.flushRequests.load();
    dragKnob (mode, mode.convertTo0to1 (2.0f), mode.convertTo0to1 (3.0f));
    EXPECT_EQ (p.process(), (std::vector<Sent>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, modeId, 0.0},
                                               {CLAP_EVENT_PARAM_VALUE, modeId, 2.0},
                                               {CLAP_EVENT_PARAM_VALUE, modeId, 3.0},
                                               {CLAP_EVENT_PARAM_GESTURE_END, modeId, 0.0}}))
        << "a choice goes out as its index";
    EXPECT_EQ (p.host.flushRequests.load(), requestsBefore) << "a flush was asked for while processing";
    EXPECT_TRUE (p.process().empty());
    p.plugin->stop_processing (p.plugin);
}

// RESET changes eight parameters in one gesture each: every one begins, ends, and ends at the
// value the plug-in now reports.
TEST (ClapWrapper, ResetButtonSendsAGestureAndValuePerParameter)
{
    Plugin p;
    onMessageThread ([&] { nebrisk::actions::runReset (p.processor()); });
    const auto sent = p.flush();

    int changed = 0;
    for (int i = 0; i < formats::numParameters; ++i)
    {
        const auto id = clap::parameterIds[i];
        std::vector<Sent> own;
        for (const auto& s : sent)
            if (s.id == id)
                own.push_back (s);

        if (own.empty())
            continue;

        ++changed;
        SCOPED_TRACE (formats::parameterTable[i].id);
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

    p.plugin->start_processing (p.plugin);
    EXPECT_TRUE (p.process (&in.list).empty());
    p.mainThreadCallbacks(); // the listeners hear the host's values here
    EXPECT_TRUE (p.process().empty()) << "a value from the host was sent back";
    p.plugin->stop_processing (p.plugin);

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
            p.plugin->start_processing (p.plugin);
            for (int block = 0; block < 40; ++block)
                p.processLevel (0.9f, random);

            if (withReset)
                p.plugin->reset (p.plugin);

            float peak = 0.0f;
            for (int block = 0; block < 4; ++block)
                peak = std::max (peak, p.processLevel (0.0f, random));
            p.plugin->stop_processing (p.plugin);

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
    std::atomic<bool> inside{false};
    juce::WaitableEvent entered;

    ASSERT_TRUE (juce::MessageManager::callAsync (
        [&]
        {
            inside = true;
            entered.signal();
            juce::Thread::sleep (300);
            inside = false;
        }));
    ASSERT_TRUE (entered.wait (10000)) << "JUCE's message thread runs nothing";

    p.reset();
    EXPECT_FALSE (inside.load()) << "the processor was freed while JUCE's message thread was in a callback";
}

//==============================================================================
// The editor's loop driven through file descriptors alone: the host holds exactly JUCE's while
// the editor exists, follows JUCE as it adds and drops one (on the host's main thread at once,
// from another thread by the next main-thread callback), runs JUCE's callback for a ready one,
// and holds none after destroy.
TEST (ClapWrapper, HostHoldsJucesDescriptorsInStep)
{
    Plugin p (true);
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
