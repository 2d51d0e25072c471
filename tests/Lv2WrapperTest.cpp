// The LV2 wrapper through its own descriptors, as a host drives it: a host with only audio and
// control ports renders what nebrisk-render --set renders; buffers may alias; a restore holds
// over ports that did not move; the state round-trips and a damaged one is refused and logged;
// the UI carries edits to the host and the host's changes to the editor, without echoes, and once
// the host has its window, moves or resizes it only when the host asks; a pattern edit tells the
// host its state changed.
#include "actions/ChaosReset.h"
#include "formats/lv2/Lv2AtomUtil.h"
#include "formats/lv2/Lv2Instance.h"
#include "formats/lv2/Lv2Ports.h"
#include "helpers/MessageThreadInCallback.h"
#include "WindowManagerAtoms.h"
#include "helpers/XWindowWatch.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/log/log.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/time/time.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <cstdarg>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace lv2 = nebrisk::lv2;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int64_t maxBlock = 512;

/** What a host provides: urid:map, options (the block length as an 8-byte atom:Int, as
    Audacity 3.2 sends it) and a log that keeps what it is told. */
struct Host
{
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle h, const char* uri)
                     {
                         auto& table = static_cast<Host*> (h)->urids;
                         return table.emplace (uri, (LV2_URID) table.size() + 1).first->second;
                     }};
    LV2_URID urid (const char* uri) { return map.map (this, uri); }

    std::int64_t blockLength = maxBlock;
    std::vector<LV2_Options_Option> options{
        {LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), 8, urid (LV2_ATOM__Int), &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};

    juce::StringArray logged;

    static int logVprintf (LV2_Log_Handle h, LV2_URID, const char* format, va_list args)
    {
        char text[512];
        const auto n = std::vsnprintf (text, sizeof (text), format, args);
        static_cast<Host*> (h)->logged.add (text);
        return n;
    }

    static int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        const auto n = logVprintf (h, type, format, args);
        va_end (args);
        return n;
    }

    LV2_Log_Log log{this, logPrintf, logVprintf};

    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
    LV2_Feature logFeature{LV2_LOG__log, &log};
    const LV2_Feature* features[4]{&mapFeature, &optionsFeature, &logFeature, nullptr};

    /** Without features the host offers none at all, as Debian's lv2apply. */
    explicit Host (bool offerFeatures = true)
    {
        if (!offerFeatures)
            features[0] = nullptr;
    }

    Host (const Host&) = delete;
};

/** One instance with its ports: audio and controls only, the atom ports left unconnected. */
struct Plugin
{
    Host& host;
    const LV2_Descriptor* descriptor = lv2_descriptor (0);
    LV2_Handle handle = descriptor->instantiate (descriptor, sampleRate, "", host.features);
    std::array<float, nebrisk::params::numParameters> controls{};

    explicit Plugin (Host& h)
        : host (h)
    {
        if (handle == nullptr)
            return;

        for (int i = 0; i < nebrisk::params::numParameters; ++i)
        {
            controls[(size_t) i] = nebrisk::params::hostDefault (nebrisk::params::parameterTable[i]);
            descriptor->connect_port (handle, lv2::firstParameter + (std::uint32_t) i, &controls[(size_t) i]);
        }

        descriptor->activate (handle);
    }

    ~Plugin()
    {
        if (handle == nullptr)
            return;

        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
    }

    float& control (const char* id)
    {
        if (const auto index = nebrisk::params::indexOf (id); index >= 0)
            return controls[(size_t) index];

        throw std::runtime_error ("no parameter " + std::string (id));
    }

    /** Runs blocks of the given lengths in turn; `beforeRun` (if any) is told each block's start. */
    void render (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, std::vector<int> lengths,
                 const std::function<void (int)>& beforeRun = {})
    {
        for (int start = 0, b = 0; start < in.getNumSamples(); ++b)
        {
            const auto length = std::min (lengths[(size_t) b % lengths.size()], in.getNumSamples() - start);

            if (beforeRun)
                beforeRun (start);

            for (std::uint32_t ch = 0; ch < 2; ++ch)
            {
                descriptor->connect_port (handle, lv2::audioIn1 + ch,
                                          const_cast<float*> (in.getReadPointer ((int) ch, start)));
                descriptor->connect_port (handle, lv2::audioOut1 + ch, out.getWritePointer ((int) ch, start));
            }

            descriptor->run (handle, (std::uint32_t) length);
            start += length;
        }
    }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    /** The state text the plug-in stores. */
    juce::String save()
    {
        juce::String text;
        state().save (
            handle,
            [] (LV2_State_Handle h, std::uint32_t, const void* value, size_t size, std::uint32_t, std::uint32_t)
            {
                *static_cast<juce::String*> (h) =
                    juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);
                return (LV2_State_Status) LV2_STATE_SUCCESS;
            },
            &text, 0, nullptr);
        return text;
    }

    LV2_State_Status restore (const juce::String& text)
    {
        struct Source
        {
            const juce::String& text;
            LV2_URID key, type;
        } source{text, host.urid (lv2::stateKey), host.urid (LV2_ATOM__String)};

        return state().restore (
            handle,
            [] (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type,
                std::uint32_t* flags) -> const void*
            {
                auto& s = *static_cast<Source*> (h);

                if (key != s.key)
                    return nullptr;

                *size = s.text.getNumBytesAsUTF8() + 1;
                *type = s.type;
                *flags = LV2_STATE_IS_POD;
                return s.text.toRawUTF8();
            },
            &source, 0, nullptr);
    }
};

juce::AudioBuffer<float> noise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (5);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.8f);

    return buffer;
}

void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << ": channel " << ch << " sample " << i;
}

juce::AudioBuffer<float> renderTool (const juce::AudioBuffer<float>& input, const juce::StringArray& settings,
                                     const juce::StringArray& moreArguments = {})
{
    const juce::TemporaryFile in (".wav"), out (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in.getFile()), sampleRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }

    juce::StringArray command{NEBRISK_RENDER_PATH, in.getFile().getFullPathName(), out.getFile().getFullPathName()};

    for (const auto& s : settings)
        command.addArray ({"--set", s});

    command.addArray (moreArguments);

    juce::ChildProcess process;
    EXPECT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getFile()));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> result (2, (int) reader->lengthInSamples);
    reader->read (&result, 0, result.getNumSamples(), 0, true, true);
    return result;
}

/** JUCE's message lock, where a message can still reach the message thread: in a program
    that runs several tests, an earlier test's stopped message thread has closed the queue for
    good (JUCE's quit flag), and the lock would wait for ever. Messages cannot race then. */
std::optional<juce::MessageManagerLock> holdMessageThread()
{
    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return std::nullopt;

    return std::optional<juce::MessageManagerLock> (std::in_place);
}

/** A window of the host's own for a UI to embed in, made and freed under JUCE's message lock. */
class HostWindow
{
public:
    explicit HostWindow (int width = 1000, int height = 800)
    {
        const auto lock = holdMessageThread();
        component = std::make_unique<juce::Component>();
        component->setSize (width, height);
        component->addToDesktop (0);
    }

    ~HostWindow()
    {
        const auto lock = holdMessageThread();
        component.reset();
    }

    void* handle() const { return component->getWindowHandle(); }

private:
    std::unique_ptr<juce::Component> component;
};

/** JUCE's peer of a UI's widget, or null. */
juce::ComponentPeer* peerOf (LV2UI_Widget widget)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer->getNativeHandle() == widget)
            return peer;

    return nullptr;
}

/** The wrapper's JUCE runtime runs JUCE's message loop on a thread of its own while no UI is
    open; each test gives it back to the test's thread when done. */
struct Lv2Wrapper : ::testing::Test
{
    void TearDown() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};
} // namespace

//==============================================================================
TEST_F (Lv2Wrapper, ControlPortsAloneRenderWhatTheRenderToolRenders)
{
    const juce::StringArray settings{"drive=80",          "mode=3",       "mix=70",       "output=-3",
                                     "filterCutoff=5000", "filterReso=2", "filterType=1", "glitchChaos=20"};
    auto input = noise (24000);

    // Rising from digital silence, where the oversampler's tiny states would show how the
    // audio was cut into blocks.
    for (int i = 0; i < 100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, input.getSample (ch, i) * (float) i * 1.0e-4f);

    const auto expected = renderTool (input, settings);

    // Blocks shorter and longer than the 512 the options announce (the longer run in pieces);
    // a host with no features at all (no urid:map, no options) runs one frame at a time.
    for (const bool offerFeatures : {true, false})
    {
        SCOPED_TRACE (offerFeatures ? "a host with urid:map and options" : "a host with no features");
        Host host (offerFeatures);
        Plugin plugin (host);
        ASSERT_NE (plugin.handle, nullptr) << "the plug-in refused the host";

        for (const auto& s : settings)
            plugin.control (s.upToFirstOccurrenceOf ("=", false, false).toRawUTF8()) =
                s.fromFirstOccurrenceOf ("=", false, false).getFloatValue();

        juce::AudioBuffer<float> out (2, input.getNumSamples());
        plugin.render (input, out, offerFeatures ? std::vector<int>{512, 100, 1300, 7, 4096} : std::vector<int>{1});
        expectSame (out, expected, "the LV2 against nebrisk-render --set");

        // The plug-in really was set: at the defaults it sounds different.
        Host other;
        Plugin defaults (other);
        juce::AudioBuffer<float> plain (2, input.getNumSamples());
        defaults.render (input, plain, {512});
        EXPECT_NE (plain.getSample (0, 1000), out.getSample (0, 1000));

        // Without urid:map a state has no keys: refused, never half written.
        if (!offerFeatures)
        {
            EXPECT_EQ (plugin.state().save (
                           plugin.handle,
                           [] (LV2_State_Handle, std::uint32_t, const void*, size_t, std::uint32_t, std::uint32_t)
                           {
                               ADD_FAILURE() << "a state stored without urid:map";
                               return (LV2_State_Status) LV2_STATE_SUCCESS;
                           },
                           nullptr, 0, nullptr),
                       LV2_STATE_ERR_NO_FEATURE);
        }
    }
}

TEST_F (Lv2Wrapper, AMovedPortActsFromTheSampleItsBlockStarts)
{
    // A host's automation steps, as Ardour plays them: the cycle split at each step and the port
    // moved before the run that starts there. The same steps through nebrisk-render --set-at.
    const auto input = noise (24000);
    const auto expected =
        renderTool (input, {"drive=75", "filterCutoff=3000"},
                    {"--set-at", "10000:drive=25", "--set-at", "17321:drive=50", "--set-at", "17321:filterCutoff=800"});

    Host host;
    Plugin plugin (host);
    plugin.control ("drive") = 75.0f;
    plugin.control ("filterCutoff") = 3000.0f;

    // Blocks of 1024 cut at the steps: ..., 9216, 10000, 10240, ..., 17408 with 17321 between.
    std::vector<int> lengths;
    for (int start = 0; start < input.getNumSamples();)
    {
        auto end = std::min (input.getNumSamples(), (start / 1024 + 1) * 1024);
        for (auto step : {10000, 17321})
            if (start < step && step < end)
                end = step;
        lengths.push_back (end - start);
        start = end;
    }

    juce::AudioBuffer<float> out (2, input.getNumSamples());
    plugin.render (input, out, lengths,
                   [&] (int start)
                   {
                       if (start == 10000)
                           plugin.control ("drive") = 25.0f;
                       if (start == 17321)
                       {
                           plugin.control ("drive") = 50.0f;
                           plugin.control ("filterCutoff") = 800.0f;
                       }
                   });
    expectSame (out, expected, "the LV2 with moved ports against nebrisk-render --set-at");
}

//==============================================================================
namespace
{
/** The events input, holding a time:Position at frame 0 or nothing, as a host's transport sends it. */
struct TransportEvents
{
    Host& host;
    alignas (LV2_Atom_Sequence) std::uint8_t buffer[512]{};

    explicit TransportEvents (Host& h)
        : host (h)
    {
        clear();
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (buffer); }

    void clear() { *sequence() = {{sizeof (LV2_Atom_Sequence_Body), host.urid (LV2_ATOM__Sequence)}, {0, 0}}; }

    void position (float bpm, float speed, std::optional<std::int64_t> frame)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.map);
        lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));
        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, host.urid (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, host.urid (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, speed);
        lv2_atom_forge_key (&forge, host.urid (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, bpm);

        if (frame)
        {
            lv2_atom_forge_key (&forge, host.urid (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, *frame);
        }

        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }
};

enum class MessageRun
{
    processed, // the first run of the blocks that follow
    bypassed,
    noFrames
};
} // namespace

// The step the sequencer is on after a time:Position message, however the run that carried it
// went: hosts like jalv send one only on a change, so a message in a bypassed or empty run must
// still count. 48 kHz: a step is 6000 samples at 120 BPM, 12 000 at 60, and the own clock's
// step 0 begins one step in.
TEST_F (Lv2Wrapper, TheHostsTransportCountsWhateverTheRunThatCarriedIt)
{
    struct Case
    {
        const char* name;
        float bpm, speed;
        std::optional<std::int64_t> frame;
        MessageRun run;
        int samplesAfter;
        int expectStep;
    };

    const Case cases[] = {
        // Rolling with a sample time and no song position: the step is placed from the frame.
        {"rolling from frame 30100", 120.0f, 1.0f, 30100, MessageRun::processed, 512, 5},
        // Stopped at 60 BPM: 12 288 samples of the own clock are on step 0 (at 120: step 1).
        {"stopped at 60 BPM, sent in a processed run", 60.0f, 0.0f, {}, MessageRun::processed, 12288, 0},
        {"stopped at 60 BPM, sent while bypassed", 60.0f, 0.0f, {}, MessageRun::bypassed, 12288, 0},
        {"stopped at 60 BPM, sent in a run of no frames", 60.0f, 0.0f, {}, MessageRun::noFrames, 12288, 0},
        // Rolling, sent in 512 bypassed samples: the transport moved on meanwhile, so the next
        // 256 samples lie in step 5 (from 30 000), not at the frame sent (step 4).
        {"rolling from frame 29700, sent while bypassed", 120.0f, 1.0f, 29700, MessageRun::bypassed, 256, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host;
        Plugin plugin (host);
        TransportEvents events (host);
        float enabled = 1.0f;
        plugin.descriptor->connect_port (plugin.handle, lv2::eventsIn, events.sequence());
        plugin.descriptor->connect_port (plugin.handle, lv2::enabled, &enabled);

        const auto input = noise (c.samplesAfter);
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        events.position (c.bpm, c.speed, c.frame);

        if (c.run == MessageRun::bypassed)
        {
            const auto bypassedInput = noise (512);
            juce::AudioBuffer<float> bypassedOut (2, 512);
            enabled = 0.0f;
            plugin.render (bypassedInput, bypassedOut, {512});
            enabled = 1.0f;
        }
        else if (c.run == MessageRun::noFrames)
        {
            plugin.descriptor->run (plugin.handle, 0);
        }

        if (c.run != MessageRun::processed)
            events.clear();

        plugin.render (input, out, {512},
                       [&] (int start)
                       {
                           if (start > 0)
                               events.clear();
                       });
        EXPECT_EQ (static_cast<lv2::Lv2Instance*> (plugin.handle)->getProcessor().currentStep.load(), c.expectStep);
    }
}

// LV2's activate starts the instance afresh: after deactivate and activate nothing of the signal
// before rings on and the own clock begins again at step 0; the ports hold their values. Without
// the new activation the case does ring on, on a later step (else it would prove nothing).
TEST_F (Lv2Wrapper, ActivateStartsAfresh)
{
    for (const bool reactivate : {false, true})
    {
        SCOPED_TRACE (reactivate ? "deactivated and activated" : "played on");
        Host host;
        Plugin plugin (host);
        plugin.control ("filterType") = 2.0f; // band-pass
        plugin.control ("filterReso") = 10.0f;
        plugin.control ("filterCutoff") = 2000.0f;
        auto& instance = *static_cast<lv2::Lv2Instance*> (plugin.handle);

        juce::AudioBuffer<float> loud (noise (12288)), out (2, 12288);
        loud.applyGain (2.0f);
        plugin.render (loud, out, {512});
        ASSERT_EQ (instance.getProcessor().currentStep.load(), 1);

        if (reactivate)
        {
            plugin.descriptor->deactivate (plugin.handle);
            plugin.descriptor->activate (plugin.handle);
        }

        // 6144 samples: one step of the own clock, and a little.
        juce::AudioBuffer<float> silence (2, 6144), after (2, 6144);
        silence.clear();
        plugin.render (silence, after, {512});
        const auto peak = std::max (after.getMagnitude (0, 0, 512), after.getMagnitude (1, 0, 512));

        if (reactivate)
        {
            EXPECT_EQ (peak, 0.0f) << "the signal before the activation rings on";
            EXPECT_EQ (instance.getProcessor().currentStep.load(), 0) << "the own clock did not start again";
            EXPECT_EQ (instance.getBridge().plainValue (4), 2000.0f) << "a port's value was lost";
        }
        else
        {
            EXPECT_GT (peak, 1.0e-3f);
            EXPECT_EQ (instance.getProcessor().currentStep.load(), 2);
        }
    }
}

TEST_F (Lv2Wrapper, OneBufferForInputAndOutput)
{
    const auto input = noise (4096);
    Host hostA, hostB;
    Plugin separate (hostA), aliased (hostB);
    separate.control ("drive") = aliased.control ("drive") = 90.0f;

    juce::AudioBuffer<float> out (2, input.getNumSamples());
    separate.render (input, out, {256});

    juce::AudioBuffer<float> inPlace (input);
    aliased.render (inPlace, inPlace, {256});
    expectSame (inPlace, out, "in place");
}

//==============================================================================
TEST_F (Lv2Wrapper, StateRoundTripsAndADamagedOneIsRefused)
{
    Host hostA, hostB;
    Plugin a (hostA), b (hostB);
    const auto input = noise (2048);
    juce::AudioBuffer<float> out (2, input.getNumSamples());

    a.control ("drive") = 33.0f;
    a.control ("mode") = 2.0f;
    a.render (input, out, {512});
    const auto saved = a.save();
    ASSERT_TRUE (saved.isNotEmpty());

    EXPECT_EQ (b.restore (saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (b.save(), saved);

    for (const auto& damaged : {juce::String ("12.AAAA"), juce::String ("999999999.A"),
                                saved.dropLastCharacters (1) + "=", juce::String ("4.ZZZZZZ")})
    {
        hostB.logged.clear();
        EXPECT_NE (b.restore (damaged), LV2_STATE_SUCCESS) << damaged;
        EXPECT_EQ (b.save(), saved) << "a refused state changed the plug-in: " << damaged;
        EXPECT_EQ (hostB.logged.size(), 1) << damaged;
        EXPECT_TRUE (hostB.logged.joinIntoString ("").contains ("state")) << hostB.logged.joinIntoString ("|");
    }
}

// The pattern is in no port: an edit of it reaches the host as one state:StateChanged on the
// notify port, so that the session counts as modified; blocks without an edit send nothing.
TEST_F (Lv2Wrapper, APatternEditSendsStateChangedOnce)
{
    Host host;
    Plugin plugin (host);
    auto& instance = *static_cast<lv2::Lv2Instance*> (plugin.handle);
    struct
    {
        LV2_Atom_Sequence sequence;
        std::uint8_t space[256];
    } notify{};
    plugin.descriptor->connect_port (plugin.handle, lv2::eventsOut, &notify);

    const auto stateChanged = host.urid (LV2_STATE__StateChanged);
    const auto objectType = host.urid (LV2_ATOM__Object);
    const auto input = noise (256);
    juce::AudioBuffer<float> out (2, input.getNumSamples());

    const auto runAndCount = [&]
    {
        notify.sequence.atom.size = sizeof (notify) - sizeof (LV2_Atom); // the capacity, as a host sets it
        plugin.render (input, out, {256});
        int found = 0;
        for (auto* event = lv2_atom_sequence_begin (&notify.sequence.body);
             !lv2_atom_sequence_is_end (&notify.sequence.body, notify.sequence.atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto* body = reinterpret_cast<const LV2_Atom_Object_Body*> (&event->body + 1);
            found += event->body.type == objectType && body->otype == stateChanged ? 1 : 0;
        }
        return found;
    };

    EXPECT_EQ (runAndCount(), 0);
    nebrisk::actions::runReset (instance.getProcessor()); // as the editor's RESET button does
    EXPECT_EQ (runAndCount(), 1) << "the edit did not reach the host";
    EXPECT_EQ (runAndCount(), 0) << "one edit was announced twice";
}

// A state restored over ports the host leaves where they were plays; a port moved afterwards
// (a preset's ports, jalv -c) plays on top of it.
TEST_F (Lv2Wrapper, RestoredStateHoldsUntilAPortMoves)
{
    Host hostA, hostB, hostC;
    Plugin source (hostA), plugin (hostB), reference (hostC);
    const auto input = noise (4096);
    juce::AudioBuffer<float> out (2, input.getNumSamples()), expected (2, input.getNumSamples());

    source.control ("drive") = 12.0f;
    source.control ("filterCutoff") = 800.0f;
    source.render (input, out, {512});
    const auto state = source.save();

    // Both run at the defaults; then one restores the state, the other has its ports moved.
    plugin.render (input, out, {512});
    reference.render (input, expected, {512});
    ASSERT_EQ (plugin.restore (state), LV2_STATE_SUCCESS);
    reference.control ("drive") = 12.0f;
    reference.control ("filterCutoff") = 800.0f;
    plugin.render (input, out, {512});
    reference.render (input, expected, {512});
    expectSame (out, expected, "after the restore, its ports still at the defaults");

    plugin.control ("drive") = 70.0f;
    reference.control ("drive") = 70.0f;
    plugin.render (input, out, {512});
    reference.render (input, expected, {512});
    expectSame (out, expected, "after the host moved a port");

    // Restored before its first run (a session's load): the ports at their defaults do not
    // override the state then either.
    Host hostD, hostE;
    Plugin loaded (hostD), fresh (hostE);
    ASSERT_EQ (loaded.restore (state), LV2_STATE_SUCCESS);
    fresh.control ("drive") = 12.0f;
    fresh.control ("filterCutoff") = 800.0f;
    loaded.render (input, out, {512});
    fresh.render (input, expected, {512});
    expectSame (out, expected, "restored before the first run");
}

// The preset JUCE's client saved in an Ardour session plays as the preset does.
TEST_F (Lv2Wrapper, StateOfJucesClientLoads)
{
    const auto ttl = juce::File (NEBRISK_TEST_DATA_DIR).getChildFile ("juce_lv2_state/state.ttl").loadFileAsString();
    const auto open = ttl.indexOfChar (ttl.indexOf (":StateString>"), '"');
    const auto text = ttl.substring (open + 1, ttl.indexOfChar (open + 1, '"'));

    Host host;
    Plugin plugin (host);
    ASSERT_EQ (plugin.restore (text), LV2_STATE_SUCCESS);

    juce::MemoryBlock preset;
    ASSERT_TRUE (
        juce::File (NEBRISK_PRESETS_STATE_DIR).getChildFile ("rewind-and-brake.state").loadFileAsData (preset));
    EXPECT_EQ (plugin.save(), preset.toBase64Encoding());
}

//==============================================================================
namespace
{
struct Written
{
    std::uint32_t port;
    float value;
};

struct UiHost
{
    std::vector<Written> written;
    std::vector<std::pair<std::uint32_t, bool>> touched;
    LV2UI_Touch touch{this, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed)
                      { static_cast<UiHost*> (h)->touched.emplace_back (port, grabbed); }};
};

void write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    if (format == 0 && size == sizeof (float))
        static_cast<UiHost*> (c)->written.push_back ({port, *static_cast<const float*> (buffer)});
}
} // namespace

// The host frees an instance while JUCE's message thread is inside a callback (as inside the
// parameter tree's timer, which reads the processor): cleanup waits until the callback is done.
// Another instance keeps JUCE's thread running, as in a session with two.
TEST_F (Lv2Wrapper, CleanupWaitsForJucesMessageThreadToLeaveACallback)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        << "an earlier test in this process closed JUCE's queue; run this test alone (ctest does)";

    Host host;
    Plugin other (host);
    auto p = std::make_unique<Plugin> (host);
    MessageThreadInCallback callback;
    ASSERT_TRUE (callback.start (300)) << "JUCE's message thread runs nothing";

    p.reset();
    EXPECT_FALSE (callback.inside.load()) << "the processor was freed while JUCE's message thread was in a callback";
}

TEST_F (Lv2Wrapper, UiCarriesEditsBothWaysWithoutEchoes)
{
    Host host;
    Plugin plugin (host);
    UiHost uiHost;

    // The host's window. While no UI is open, JUCE's message thread is the wrapper's own, so
    // this thread makes and drops the window under that thread's lock: unlocked, the two raced
    // on the window's peer (a leak or a use after free under ASan, one run in four when made,
    // one in fifty when dropped).
    const HostWindow parent (100, 100);

    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin.handle};
    LV2_Feature parentFeature{LV2_UI__parent, parent.handle()};
    LV2_Feature touchFeature{LV2_UI__touch, &uiHost.touch};
    const LV2_Feature* features[]{&instanceFeature, &parentFeature, &host.mapFeature, &touchFeature, nullptr};

    const auto* ui = lv2ui_descriptor (0);
    ASSERT_NE (ui, nullptr);
    LV2UI_Widget widget = nullptr;
    auto* handle = ui->instantiate (ui, lv2::pluginUri, "", write, &uiHost, &widget, features);
    ASSERT_NE (handle, nullptr);
    EXPECT_NE (widget, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    auto& instance = *static_cast<lv2::Lv2Instance*> (plugin.handle);
    auto& drive = instance.getBridge().parameter (0);
    const auto drivePort = lv2::firstParameter;

    // The editor's drive knob, found by the value it shows.
    auto knobShowing = [] (double value)
    {
        std::function<bool (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && slider->getValue() == value)
                return true;

            for (auto* child : c.getChildren())
                if (find (*child))
                    return true;

            return false;
        };
        // The embedding is a desktop component of its own inside the host's window.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (find (*juce::Desktop::getInstance().getComponent (i)))
                return true;

        return false;
    };

    idle->idle (handle);
    uiHost.written.clear();
    uiHost.touched.clear();

    // An edit in the editor, as its knob makes it: one value to the drive port, inside a touch.
    drive.beginChangeGesture();
    drive.setValueNotifyingHost (drive.convertTo0to1 (60.0f));
    drive.endChangeGesture();
    idle->idle (handle);
    ASSERT_EQ (uiHost.written.size(), 1u);
    EXPECT_EQ (uiHost.written[0].port, drivePort);
    EXPECT_EQ (uiHost.written[0].value, 60.0f);
    EXPECT_EQ (uiHost.touched, (std::vector<std::pair<std::uint32_t, bool>>{{drivePort, true}, {drivePort, false}}));

    // The host's own change of the port reaches the editor and is not sent back.
    uiHost.written.clear();
    const auto fromHost = 25.0f;
    ui->port_event (handle, drivePort, sizeof (float), 0, &fromHost);
    idle->idle (handle);
    EXPECT_EQ (instance.getBridge().plainValue (0), 25.0f);
    EXPECT_TRUE (knobShowing (25.0)) << "the editor does not show the host's value";
    EXPECT_TRUE (uiHost.written.empty()) << "a host's value went back to the host";

    // A port the audio thread applied (no port_event) shows at the next idle call, unsent.
    plugin.control ("drive") = 40.0f;
    const auto input = noise (512);
    juce::AudioBuffer<float> out (2, 512);
    plugin.render (input, out, {512});
    idle->idle (handle);
    EXPECT_EQ (instance.getBridge().plainValue (0), 40.0f);
    EXPECT_TRUE (knobShowing (40.0)) << "the editor does not show the port's value";
    EXPECT_TRUE (uiHost.written.empty()) << "the port's value went back to the host";

    ui->cleanup (handle);
}

// Two UIs of one instance (a host may open the new one before it closes the old): each shows an
// editor of its own, and either may close first.
TEST_F (Lv2Wrapper, TwoUisOfOneInstanceEachHaveAnEditor)
{
    Host host;
    Plugin plugin (host);
    UiHost uiHost;

    const HostWindow parents[2]{HostWindow (100, 100), HostWindow (100, 100)};

    const auto* ui = lv2ui_descriptor (0);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin.handle};

    // The editor inside a UI's widget, found through the desktop's windows.
    auto editorIn = [] (LV2UI_Widget widget) -> juce::AudioProcessorEditor*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getWindowHandle() == widget)
                for (auto* child : c->getChildren())
                    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (child))
                        return editor;
        return nullptr;
    };

    for (const bool firstClosesFirst : {true, false})
    {
        SCOPED_TRACE (firstClosesFirst ? "the first UI closes first" : "the second UI closes first");
        LV2UI_Handle handles[2]{};
        LV2UI_Widget widgets[2]{};

        for (int i = 0; i < 2; ++i)
        {
            LV2_Feature parentFeature{LV2_UI__parent, parents[i].handle()};
            const LV2_Feature* features[]{&instanceFeature, &parentFeature, &host.mapFeature, nullptr};
            handles[i] = ui->instantiate (ui, lv2::pluginUri, "", write, &uiHost, &widgets[i], features);
            ASSERT_NE (handles[i], nullptr);
            idle->idle (handles[i]);
        }

        ASSERT_NE (widgets[0], widgets[1]);
        auto* first = editorIn (widgets[0]);
        auto* second = editorIn (widgets[1]);
        EXPECT_NE (first, nullptr) << "the first UI lost its editor when the second opened";
        EXPECT_NE (second, nullptr);
        EXPECT_NE (first, second);

        const int closing = firstClosesFirst ? 0 : 1, staying = 1 - closing;
        ui->cleanup (handles[closing]);
        idle->idle (handles[staying]);
        EXPECT_NE (editorIn (widgets[staying]), nullptr) << "closing one UI took the other's editor";
        ui->cleanup (handles[staying]);
    }
}

// A configure event of the embedded window makes JUCE's LV2 hosting (7.0.5) resize its own
// embedding window, whose configure event queues a callback that can outlive the editor: once the
// host has the window, the UI moves or resizes it only when asked, not even to where it is.
TEST_F (Lv2Wrapper, UiMovesItsEmbeddedWindowOnlyWhenTheHostAsks)
{
    Host host;
    Plugin plugin (host);
    UiHost uiHost;

    const HostWindow parent;
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin.handle};
    LV2_Feature parentFeature{LV2_UI__parent, parent.handle()};
    const LV2_Feature* features[]{&instanceFeature, &parentFeature, &host.mapFeature, nullptr};

    const auto* ui = lv2ui_descriptor (0);
    ASSERT_NE (ui, nullptr);
    LV2UI_Widget widget = nullptr;
    auto* handle = ui->instantiate (ui, lv2::pluginUri, "", write, &uiHost, &widget, features);
    ASSERT_NE (handle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    const auto* resize = static_cast<const LV2UI_Resize*> (ui->extension_data (LV2_UI__resize));
    ASSERT_NE (idle, nullptr);
    ASSERT_NE (resize, nullptr);

    // The host takes the window as instantiate returns it, on an X connection of its own.
    XWindowWatch watch ((unsigned long) widget, (unsigned long) parent.handle());
    ASSERT_TRUE (watch.ok());

    // Idle calls far enough apart for the editor's timers and its first paint.
    auto idleCalls = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            idle->idle (handle);
            juce::Thread::sleep (20);
        }
    };

    idleCalls (10);

    // The editor's next frame, as JUCE's own timer paints it (which a program whose earlier test
    // stopped JUCE's message thread no longer runs).
    if (auto* peer = peerOf (widget))
    {
        peer->getComponent().repaint();
        peer->performAnyPendingRepaintsNow();
    }

    idleCalls (2);
    const auto unasked = watch.take();
    EXPECT_EQ (unasked.configureRequests, 0) << "the UI moved or resized its embedded window";
    EXPECT_EQ (unasked.configureNotifies, 0) << "the embedded window was configured";
    EXPECT_EQ (unasked.sizeHintChanges, 0) << "the UI changed its embedded window's size hints";

    // A size the host asks for is carried out.
    watch.stopRedirecting();
    resize->ui_resize (handle, 900, 760);
    idleCalls (2);
    const auto asked = watch.take();
    EXPECT_GE (asked.configureNotifies, 1);
    EXPECT_EQ (asked.lastWidth, 900);
    EXPECT_EQ (asked.lastHeight, 760);

    ui->cleanup (handle);
}

// The callback JUCE's LV2 hosting queues as it embeds the window must run before the host's
// message loop ends: the UI keeps its idle calls short (JUCE's loop does not run) until the host
// has told the window it embeds it, or for a few idle calls where no such notice comes.
TEST_F (Lv2Wrapper, UiRunsOnceTheHostHasEmbeddedItsWindow)
{
    Host host;
    Plugin plugin (host);
    UiHost uiHost;

    const HostWindow parent;
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin.handle};
    LV2_Feature parentFeature{LV2_UI__parent, parent.handle()};
    const LV2_Feature* features[]{&instanceFeature, &parentFeature, &host.mapFeature, nullptr};
    const auto* ui = lv2ui_descriptor (0);
    ASSERT_NE (ui, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The width of the UI's window as JUCE last saw it: it sees the host's resize when its loop runs.
    auto widthSeen = [] (LV2UI_Widget widget)
    {
        auto* peer = peerOf (widget);
        return peer != nullptr ? peer->getComponent().getWidth() : -1;
    };

    for (const auto notice : {true, false})
    {
        LV2UI_Widget widget = nullptr;
        auto* handle = ui->instantiate (ui, lv2::pluginUri, "", write, &uiHost, &widget, features);
        ASSERT_NE (handle, nullptr);
        XWindowWatch watch ((unsigned long) widget, (unsigned long) parent.handle());
        ASSERT_TRUE (watch.ok());
        watch.stopRedirecting();
        const auto opened = widthSeen (widget);
        watch.resize (opened + 40, 700);

        for (int i = 0; i < 5; ++i)
            idle->idle (handle);

        EXPECT_EQ (widthSeen (widget), opened) << "the UI ran before the host embedded its window";

        if (notice)
        {
            watch.sendEmbeddedNotify();
            idle->idle (handle);
        }
        else
        {
            for (int i = 0; i < 40; ++i)
                idle->idle (handle);
        }

        EXPECT_EQ (widthSeen (widget), opened + 40)
            << (notice ? "the UI did not run once the host embedded its window" : "the UI never ran without a notice");
        ui->cleanup (handle);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // A bare X server lacks the window-manager atoms JUCE's windows use.
    nebrisk::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
