#include "Battery.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <dlfcn.h>

namespace nebrisk::host
{
AudioCallbackHooks audioCallbackHooks;

void runBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (audioCallbackHooks.enter != nullptr)
        audioCallbackHooks.enter();

    processor.processBlock (buffer, midi);

    if (audioCallbackHooks.exit != nullptr)
        audioCallbackHooks.exit();
}

Pattern wholeRowPattern (std::initializer_list<int> rows)
{
    Pattern pattern{};

    for (auto row : rows)
        pattern[(size_t) row][0] = patternSteps;

    return pattern;
}

void internWindowManagerAtoms()
{
    // Xlib is loaded at run time, as JUCE loads it.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    static const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return;

    // The connection stays open until the process ends: when the last client of a server
    // started without -noreset disconnects, the server resets and forgets its atoms.
    struct Connection
    {
        void* display = nullptr;

        ~Connection()
        {
            if (display != nullptr)
                closeDisplay (display);
        }
    };

    static Connection connection;

    if (connection.display == nullptr)
        connection.display = openDisplay (nullptr);

    if (connection.display != nullptr)
        for (auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            internAtom (connection.display, name, 0);
}

//==============================================================================
juce::String SampleFaults::describe() const
{
    return juce::String (nans) + " NaN, " + juce::String (infs) + " infinite, " + juce::String (subnormals) +
           " subnormal";
}

void SampleFaults::add (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto kind = std::fpclassify (data[i]);
            nans += kind == FP_NAN ? 1 : 0;
            infs += kind == FP_INFINITE ? 1 : 0;
            subnormals += kind == FP_SUBNORMAL ? 1 : 0;
        }
    }
}

//==============================================================================
namespace
{
/** Cell text of the saved state: one hexadecimal digit per step; 'g' is a whole-row block. */
juce::String rowText (const std::array<int, patternSteps>& row)
{
    juce::String text;

    for (auto cell : row)
        text += juce::String::charToString ((juce::juce_wchar) "0123456789abcdefg"[juce::jlimit (0, 16, cell)]);

    return text;
}

/** A play head whose answer the battery sets between blocks. */
class BatteryPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!answers)
            return juce::nullopt;

        return info;
    }

    /** A playing transport at the given tempo, from the given quarter-note position. */
    void play (double bpm, double ppq)
    {
        info = {};
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        info.setTimeInSamples (0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        answers = true;
    }

    /** Moves a playing transport on by one block. */
    void advance (int numSamples, double sampleRate)
    {
        if (const auto ppq = info.getPpqPosition(); ppq.hasValue() && info.getIsPlaying())
        {
            const auto bpm = info.getBpm().orFallback (120.0);
            info.setPpqPosition (*ppq + numSamples / sampleRate * bpm / 60.0);
            info.setTimeInSamples (info.getTimeInSamples().orFallback (0) + numSamples);
        }
    }

    PositionInfo info;
    bool answers = true;
};

/** One instance with its play head, buffers and noise source. */
struct Rig
{
    PluginAccess& access;
    std::unique_ptr<juce::AudioProcessor> processor;
    BatteryPlayHead playHead;
    juce::Random random;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int numChannels = 2;

    Rig (PluginAccess& a, juce::int64 seed)
        : access (a)
        , processor (a.create())
        , random (seed)
    {
        if (processor != nullptr)
        {
            playHead.play (120.0, 0.0);
            processor->setPlayHead (&playHead);
        }
    }

    ~Rig()
    {
        if (processor != nullptr)
        {
            processor->releaseResources();
            processor->setPlayHead (nullptr);
        }
    }

    bool ok() const { return processor != nullptr; }

    void prepare (double rate, int blockSize)
    {
        sampleRate = rate;
        numChannels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        // prepareToPlay first: JUCE's VST3 host skips the plug-in's set-up when the rate and
        // size it is given already match the ones it holds.
        processor->prepareToPlay (rate, blockSize);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }

    /** Processes one block of the given input and adds its faults. */
    void process (juce::AudioBuffer<float>& buffer, SampleFaults& faults)
    {
        runBlock (*processor, buffer, midi);
        midi.clear();
        faults.add (buffer, numChannels);
        playHead.advance (buffer.getNumSamples(), sampleRate);
    }

    /** Processes a block of noise of the given size. */
    void processNoise (int numSamples, float amplitude, SampleFaults& faults)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        fillNoise (buffer, amplitude);
        process (buffer, faults);
    }

    std::vector<juce::AudioProcessorParameter*> parameters() const
    {
        std::vector<juce::AudioProcessorParameter*> result;

        for (auto* p : processor->getParameters())
            if (p != processor->getBypassParameter())
                result.push_back (p);

        return result;
    }

    void randomiseParameters()
    {
        for (auto* p : parameters())
            p->setValueNotifyingHost (random.nextFloat());
    }
};

/** Shows an editor in a window of its own for as long as it lives. */
class ScopedEditorWindow
{
public:
    explicit ScopedEditorWindow (juce::AudioProcessor& processor)
    {
        editor.reset (processor.createEditorIfNeeded());

        if (editor != nullptr)
        {
            window.setSize (std::max (1, editor->getWidth()), std::max (1, editor->getHeight()));
            window.addAndMakeVisible (*editor);
            window.addToDesktop (0);
            window.setVisible (true);
        }
    }

    ~ScopedEditorWindow()
    {
        // The editor goes first, while the window that holds its embedded view still exists.
        window.removeAllChildren();
        editor.reset();
        window.removeFromDesktop();
    }

    bool ok() const { return editor != nullptr; }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void pumpMessages (int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
#else
    juce::Thread::sleep (milliseconds);
#endif
}

/** Runs audio blocks on its own thread until stopped. */
class AudioThread final : public juce::Thread
{
public:
    AudioThread (Rig& r, int size)
        : juce::Thread ("battery audio")
        , rig (r)
        , blockSize (size)
    {
    }

    ~AudioThread() override { stopThread (10000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (rig.numChannels, blockSize);
        juce::Random noise (7);

        while (!threadShouldExit())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * (2.0f * noise.nextFloat() - 1.0f));

            runBlock (*rig.processor, buffer, midi);
            midi.clear();
            faults.add (buffer, rig.numChannels);
            ++blocks;
        }
    }

    Rig& rig;
    int blockSize;
    juce::MidiBuffer midi;
    SampleFaults faults;
    std::atomic<int> blocks{0};
};

//==============================================================================
/** Collects failures of one case. */
struct Check
{
    CaseResult result;

    explicit Check (juce::String name) { result.name = std::move (name); }

    bool expect (bool condition, const juce::String& failure)
    {
        if (!condition)
        {
            result.passed = false;
            result.detail += (result.detail.isEmpty() ? "" : "; ") + failure;
        }

        return condition;
    }

    void note (const juce::String& text)
    {
        if (result.passed)
            result.detail += (result.detail.isEmpty() ? "" : "; ") + text;
    }

    bool faultsFree (const SampleFaults& faults, const juce::String& where)
    {
        return expect (!faults.any(), where + ": " + faults.describe());
    }

    CaseResult done (const juce::String& summary = {})
    {
        if (result.passed && result.detail.isEmpty())
            result.detail = summary;

        return result;
    }
};

std::map<juce::String, float> decodeParams (const juce::MemoryBlock& state)
{
    std::map<juce::String, float> values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

/** The step of each parameter: a restored value may differ from the saved one by less. */
float stepOf (const juce::String& id)
{
    static const std::map<juce::String, float> steps{
        {"drive", 0.1f},       {"mix", 0.1f},        {"output", 0.1f},   {"mode", 1.0f},       {"filterCutoff", 1.0f},
        {"filterReso", 0.01f}, {"filterType", 1.0f}, {"glitchOn", 1.0f}, {"glitchChaos", 0.1f}};
    const auto it = steps.find (id);
    return it != steps.end() ? it->second : 0.001f;
}

const std::array<double, 6> mainRates{22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
const std::array<int, 10> blockSizes{1, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr int blocksPerPair = 10;

//==============================================================================
CaseResult openAndClose (PluginAccess& access, juce::int64 seed)
{
    Check check ("open and close, cold and warm, 10 times each");

    for (int i = 0; i < 10; ++i)
        if (!check.expect (access.create() != nullptr, "cold instance " + juce::String (i) + " not created"))
            return check.done();

    SampleFaults faults;

    for (int i = 0; i < 10; ++i)
    {
        Rig rig (access, seed + i);

        if (!check.expect (rig.ok(), "warm instance " + juce::String (i) + " not created"))
            return check.done();

        rig.prepare (48000.0, 512);

        for (int b = 0; b < 4; ++b)
            rig.processNoise (512, 0.5f, faults);
    }

    check.faultsFree (faults, "warm runs");
    return check.done ("20 instances");
}

CaseResult pluginInfo (PluginAccess& access, juce::int64 seed)
{
    Check check ("plug-in info");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    auto& p = *rig.processor;
    rig.prepare (48000.0, 512);

    check.expect (p.getName() == "Nebrisk Tessit", "name is \"" + p.getName() + "\"");
    check.expect (!p.acceptsMidi(), "accepts MIDI");
    check.expect (!p.producesMidi(), "produces MIDI");
    check.expect (p.getTailLengthSeconds() == 0.0, "tail " + juce::String (p.getTailLengthSeconds()) + " s");
    check.expect (p.getLatencySamples() == 0, "latency " + juce::String (p.getLatencySamples()));
    check.expect (p.hasEditor(), "no editor");
    check.expect (p.getBusCount (true) == 1 && p.getBusCount (false) == 1,
                  juce::String (p.getBusCount (true)) + " input and " + juce::String (p.getBusCount (false)) +
                      " output buses");
    check.expect (p.getMainBusNumInputChannels() == 2 && p.getMainBusNumOutputChannels() == 2,
                  "default layout " + juce::String (p.getMainBusNumInputChannels()) + " in, " +
                      juce::String (p.getMainBusNumOutputChannels()) + " out");

    const juce::StringArray expectedNames{"Drive",       "Mix",           "Output",
                                          "Mode",        "Filter Cutoff", "Filter Resonance",
                                          "Filter Type", "Glitch On",     "Glitch Chaos"};
    juce::StringArray names;

    for (auto* param : rig.parameters())
        names.add (param->getName (64));

    // LV2 has no parameter index: JUCE's LV2 host lists the parameters by URI.
    auto expected = expectedNames;

    if (access.formatName() == "LV2")
    {
        expected.sort (false);
        names.sort (false);
    }

    check.expect (names == expected, "parameters: " + names.joinIntoString (", "));

    for (auto* param : rig.parameters())
        check.expect (param->isAutomatable(), param->getName (64) + " not automatable");

    return check.done (p.getName() + ", " + juce::String (names.size()) + " parameters, stereo, no MIDI");
}

CaseResult programs (PluginAccess& access, juce::int64 seed)
{
    Check check ("the single program");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    auto& p = *rig.processor;
    const auto before = access.getPluginState (p);

    // JUCE's VST3 wrapper publishes a program list only for two programs or more.
    check.expect (p.getNumPrograms() == 1 || (p.getNumPrograms() == 0 && access.formatName() == "VST3"),
                  juce::String (p.getNumPrograms()) + " programs");
    check.expect (p.getCurrentProgram() == 0, "current program " + juce::String (p.getCurrentProgram()));
    check.expect (p.getProgramName (0).isEmpty(), "program name \"" + p.getProgramName (0) + "\"");

    p.setCurrentProgram (0);
    check.expect (p.getCurrentProgram() == 0, "program changed");
    check.expect (access.getPluginState (p) == before, "selecting the program changed the state");
    return check.done ("1 program, unnamed");
}

CaseResult editorOpenClose (PluginAccess& access, juce::int64 seed)
{
    Check check ("editor opened and closed twice, then opened while audio runs");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    for (int i = 0; i < 2; ++i)
    {
        ScopedEditorWindow window (*rig.processor);
        check.expect (window.ok(), "no editor on opening " + juce::String (i + 1));
        pumpMessages (300);
    }

    rig.prepare (48000.0, 256);
    AudioThread audio (rig, 256);
    audio.startThread();

    {
        ScopedEditorWindow window (*rig.processor);
        check.expect (window.ok(), "no editor while audio runs");
        pumpMessages (600);
    }

    audio.stopThread (10000);
    check.expect (audio.blocks.load() > 0, "the audio thread processed no block");
    check.faultsFree (audio.faults, "audio during the editor");
    return check.done (juce::String (audio.blocks.load()) + " blocks ran under the editor");
}

/** Blocks of every size at one rate, re-prepared for each size; the glitch rows all active
    and the mode changing with the rate, so every stage runs. */
CaseResult audioAtRate (PluginAccess& access, juce::int64 seed, double rate, bool quick)
{
    Check check ("audio at " + juce::String ((int) rate) + " Hz" + (quick ? " (quick pass)" : ""));
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    Settings settings;
    settings.params = {{"glitchOn", 1.0f}, {"drive", 80.0f}, {"mode", (float) ((int) rate % 4)}};
    settings.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
    check.expect (applySettings (access, *rig.processor, settings), "settings not applied");

    SampleFaults faults;
    int calls = 0;
    const std::vector<int> sizes =
        quick ? std::vector<int>{64, 512, 4096} : std::vector<int> (blockSizes.begin(), blockSizes.end());

    for (auto size : sizes)
    {
        rig.prepare (rate, size);

        for (int b = 0; b < blocksPerPair; ++b, ++calls)
            rig.processNoise (size, 0.8f, faults);
    }

    rig.prepare (rate, 8192);

    for (int b = 0; b < blocksPerPair; ++b, ++calls)
        rig.processNoise (rig.random.nextInt (8192), 0.8f, faults);

    check.faultsFree (faults, "output");
    return check.done (juce::String (sizes.size()) + " sizes and random sizes, " + juce::String (calls) + " blocks");
}

CaseResult zeroLengthBlocks (PluginAccess& access, juce::int64 seed)
{
    Check check ("zero-length blocks");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    rig.prepare (48000.0, 512);
    SampleFaults faults;

    for (auto size : {0, 512, 0, 0, 256, 0, 512})
        rig.processNoise (size, 0.5f, faults);

    check.faultsFree (faults, "output");
    return check.done ("zero-length blocks between normal ones");
}

CaseResult oversizedBlock (PluginAccess& access, juce::int64 seed)
{
    Check check ("a block twice the prepared size");

    if (access.formatName() == "VST3")
    {
        // The VST3 contract bounds blocks at maxSamplesPerBlock, and JUCE's wrapper copies the
        // input into a scratch buffer of that size before the processor runs: a longer block
        // overflows it whatever the processor does.
        check.result.skipped = true;
        return check.done ("not sent to a VST3: JUCE's wrapper overflows its scratch buffer past "
                           "maxSamplesPerBlock; run on the LV2 and the linked processor");
    }

    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    rig.prepare (48000.0, 256);
    SampleFaults faults;

    for (auto size : {256, 512, 512, 256})
        rig.processNoise (size, 0.5f, faults);

    check.faultsFree (faults, "output");
    return check.done (access.boundsBlockLength() ? "outside the format's bounded block length, survived"
                                                  : "blocks of 512 after preparing for 256");
}

CaseResult rateChangeWithoutRelease (PluginAccess& access, juce::int64 seed)
{
    Check check ("sample-rate change without releaseResources");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    SampleFaults faults;

    for (auto [rate, size] : std::initializer_list<std::pair<double, int>>{
             {44100.0, 512}, {96000.0, 1024}, {22050.0, 64}, {192000.0, 4096}, {48000.0, 480}})
    {
        rig.prepare (rate, size);

        for (int b = 0; b < blocksPerPair; ++b)
            rig.processNoise (size, 0.5f, faults);
    }

    check.faultsFree (faults, "output");
    return check.done ("44.1, 96, 22.05, 192 and 48 kHz back to back");
}

CaseResult silenceAfterNoise (PluginAccess& access, juce::int64 seed, int mode)
{
    static const char* const modeNames[] = {"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"};
    Check check (juce::String ("60 s of silence after loud noise, ") + modeNames[mode] + ", every glitch row");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    Settings settings;
    settings.params = {{"glitchOn", 1.0f}, {"drive", 100.0f}, {"mode", (float) mode}, {"filterReso", 10.0f}};
    settings.pattern = wholeRowPattern ({0, 1, 2, 3, 4});
    check.expect (applySettings (access, *rig.processor, settings), "settings not applied");

    constexpr int blockSize = 512;
    rig.prepare (48000.0, blockSize);
    SampleFaults noiseFaults, silenceFaults;

    for (int b = 0; b < 2 * 48000 / blockSize; ++b)
        rig.processNoise (blockSize, 1.0f, noiseFaults);

    juce::AudioBuffer<float> silence (rig.numChannels, blockSize);

    for (int b = 0; b < 60 * 48000 / blockSize; ++b)
    {
        silence.clear();
        rig.process (silence, silenceFaults);
    }

    check.faultsFree (noiseFaults, "during the noise");
    check.faultsFree (silenceFaults, "during the silence");
    return check.done ("clean");
}

/** A block that a host might pass on from a faulty source. */
struct Poison
{
    const char* name;
    float value;
    bool wholeBlock;
};

CaseResult recoveryFromPoison (PluginAccess& access, juce::int64 seed, const Poison& poison)
{
    Check check (juce::String ("finite again one block after ") + poison.name);

    struct Setup
    {
        const char* name;
        Settings settings;
    };

    const std::vector<Setup> setups{
        {"HARD CLIP, glitch off", {{{"mode", 0.0f}}, std::nullopt}},
        {"BITCRUSH, glitch off", {{{"mode", 2.0f}, {"drive", 100.0f}}, std::nullopt}},
        {"FOLDBACK, every glitch row", {{{"mode", 3.0f}, {"glitchOn", 1.0f}}, wholeRowPattern ({0, 1, 2, 3, 4})}},
    };

    constexpr int blockSize = 512;
    juce::StringArray clean;

    for (const auto& setup : setups)
    {
        Rig rig (access, seed);

        if (!check.expect (rig.ok(), "no instance"))
            return check.done();

        check.expect (applySettings (access, *rig.processor, setup.settings), "settings not applied");
        rig.prepare (48000.0, blockSize);
        SampleFaults ignored;

        for (int b = 0; b < 20; ++b)
            rig.processNoise (blockSize, 0.5f, ignored);

        juce::AudioBuffer<float> bad (rig.numChannels, blockSize);
        rig.fillNoise (bad, 0.5f);

        for (int ch = 0; ch < bad.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (poison.wholeBlock || i == blockSize / 2)
                    bad.setSample (ch, i, poison.value);

        rig.process (bad, ignored);

        // The first block of finite input may still carry the fault out; none after it may,
        // through a whole pass of the capture ring.
        SampleFaults first, later;
        int lastBadBlock = -1;
        rig.processNoise (blockSize, 0.5f, first);

        for (int b = 0; b < 4 * 48000 / blockSize; ++b)
        {
            SampleFaults blockFaults;
            rig.processNoise (blockSize, 0.5f, blockFaults);

            if (blockFaults.nans + blockFaults.infs > 0)
                lastBadBlock = b + 1;

            later.nans += blockFaults.nans;
            later.infs += blockFaults.infs;
            later.subnormals += blockFaults.subnormals;
        }

        if (check.expect (!later.any(),
                          juce::String (setup.name) + ": " + later.describe() + " after the first finite block" +
                              (lastBadBlock >= 0 ? ", still at block " + juce::String (lastBadBlock) : juce::String())))
            clean.add (setup.name);
    }

    return check.done ("recovered in " + clean.joinIntoString (", "));
}

CaseResult automationSubBlocks (PluginAccess& access, juce::int64 seed)
{
    Check check ("automation: 32-sample sub-blocks with random parameter changes");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    Settings settings;
    settings.pattern = wholeRowPattern ({0, 2, 4});
    check.expect (applySettings (access, *rig.processor, settings), "settings not applied");
    rig.prepare (48000.0, 512);
    SampleFaults faults;

    for (int b = 0; b < 3000; ++b)
    {
        rig.randomiseParameters();
        rig.processNoise (32, 0.5f, faults);
    }

    check.faultsFree (faults, "output");
    return check.done ("3000 sub-blocks");
}

CaseResult parameterThreadSafety (PluginAccess& access, juce::int64 seed)
{
    Check check ("parameter thread safety: message thread and audio thread setting at once");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    rig.prepare (48000.0, 32);
    const auto params = rig.parameters();
    SampleFaults faults;
    std::atomic<bool> audioDone{false};

    std::thread audio (
        [&]
        {
            juce::Random random (seed + 1);
            juce::AudioBuffer<float> buffer (rig.numChannels, 32);
            juce::MidiBuffer midi;

            for (int b = 0; b < 500; ++b)
            {
                params[(size_t) random.nextInt ((int) params.size())]->setValue (random.nextFloat());

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 32; ++i)
                        buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

                runBlock (*rig.processor, buffer, midi);
                midi.clear();
                faults.add (buffer, rig.numChannels);
            }

            audioDone = true;
        });

    juce::Random random (seed + 2);

    for (int i = 0; i < 500; ++i)
    {
        params[(size_t) random.nextInt ((int) params.size())]->setValueNotifyingHost (random.nextFloat());

        if (i % 50 == 0)
            pumpMessages (1);
    }

    for (int waited = 0; !audioDone && waited < 30000; waited += 10)
        pumpMessages (10);

    check.expect (audioDone.load(), "the audio thread did not finish 500 blocks within 30 s");
    audio.join();
    check.faultsFree (faults, "output");
    return check.done ("500 sets against 500 blocks of 32 samples");
}

CaseResult transportJumps (PluginAccess& access, juce::int64 seed)
{
    Check check ("host tempo and transport jumps");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    Settings settings;
    settings.params = {{"glitchOn", 1.0f}};
    Pattern pattern{};
    pattern[0][2] = 4;
    pattern[1][0] = 2;
    pattern[2][9] = 3;
    pattern[3][6] = 5;
    pattern[4][12] = 4;
    settings.pattern = pattern;
    check.expect (applySettings (access, *rig.processor, settings), "settings not applied");

    rig.prepare (48000.0, 512);
    SampleFaults faults;
    auto& ph = rig.playHead;
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            rig.processNoise (512, 0.5f, faults);
    };

    ph.info = {};
    run (20); // stopped, no tempo
    ph.play (120.0, 0.0);
    run (20);
    ph.info.setIsPlaying (false);
    run (10); // stop
    ph.play (120.0, 16.0);
    run (10); // start elsewhere
    ph.play (120.0, 2.0);
    run (10); // jump back
    ph.play (120.0, 400.5);
    run (10); // jump forward
    ph.play (120.0, -1.5);
    run (10); // pre-roll

    for (auto bpm : {20.0, 999.0, 60.0, 0.0, -10.0})
    {
        ph.play (bpm, 8.0);
        run (10);
    }

    ph.play (140.0, 4.0);
    ph.info.setBpm (juce::nullopt);
    run (10); // playing without a tempo
    ph.info.setPpqPosition (juce::nullopt);
    run (10); // playing without a position
    ph.info.setBpm (90.0);
    ph.info.setIsPlaying (false);
    run (10); // a tempo while stopped
    ph.answers = false;
    run (10); // a play head that returns no position
    rig.processor->setPlayHead (nullptr);
    run (10); // no play head
    rig.processor->setPlayHead (&ph);
    ph.answers = true;
    ph.play (999.0, 1.0e7);
    run (10); // far into the song

    check.faultsFree (faults, "output");
    return check.done ("stop, start, jumps back and forth, 20 to 999 BPM, no tempo, no position");
}

//==============================================================================
CaseResult stateRoundTrip (PluginAccess& access, juce::int64 seed)
{
    Check check ("state: get, randomise, set, every parameter back within its step");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    rig.prepare (48000.0, 256);
    SampleFaults faults;

    // A non-default state to come back to, with a pattern.
    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);
    Settings settings;
    settings.pattern = wholeRowPattern ({1, 3});
    check.expect (applySettings (access, *rig.processor, settings), "pattern not applied");
    rig.processNoise (256, 0.5f, faults);

    juce::MemoryBlock saved;
    rig.processor->getStateInformation (saved);
    const auto savedParams = decodeParams (access.getPluginState (*rig.processor));
    check.expect (savedParams.size() == 9, juce::String ((int) savedParams.size()) + " parameters in the state");

    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);
    const auto randomParams = decodeParams (access.getPluginState (*rig.processor));
    check.expect (randomParams != savedParams, "randomising changed no parameter");

    rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    rig.processNoise (256, 0.5f, faults);
    const auto restored = access.getPluginState (*rig.processor);
    const auto restoredParams = decodeParams (restored);

    for (const auto& [id, value] : savedParams)
    {
        const auto it = restoredParams.find (id);

        if (check.expect (it != restoredParams.end(), id + " missing after the restore"))
            check.expect (std::abs (it->second - value) <= stepOf (id) * 0.5f + 1.0e-6f,
                          id + " restored as " + juce::String (it->second) + ", saved " + juce::String (value));
    }

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (restored.getData(), (int) restored.getSize()))
    {
        const auto* grid = xml->getChildByName ("GlitchGrid");
        check.expect (grid != nullptr && grid->getStringAttribute ("row1") == rowText (wholeRowPattern ({1})[1]),
                      "pattern not restored");
    }
    else
    {
        check.expect (false, "the restored state does not decode");
    }

    check.faultsFree (faults, "output");
    return check.done ("9 parameters and the pattern restored");
}

CaseResult stateByteIdentical (PluginAccess& access, juce::int64 seed)
{
    Check check ("state: a second round trip is byte-identical");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    rig.prepare (48000.0, 256);
    SampleFaults faults;
    rig.randomiseParameters();
    rig.processNoise (256, 0.5f, faults);

    juce::MemoryBlock first, second, third;
    rig.processor->getStateInformation (first);
    rig.processor->setStateInformation (first.getData(), (int) first.getSize());
    rig.processNoise (256, 0.5f, faults);
    rig.processor->getStateInformation (second);
    rig.processor->setStateInformation (second.getData(), (int) second.getSize());
    rig.processNoise (256, 0.5f, faults);
    rig.processor->getStateInformation (third);

    check.expect (second == third, "the second and third blocks differ (" + juce::String ((int) second.getSize()) +
                                       " and " + juce::String ((int) third.getSize()) + " bytes)");
    check.expect (access.getPluginState (*rig.processor).getSize() > 9, "the plug-in's own block is empty");
    return check.done (juce::String ((int) second.getSize()) + " bytes, identical");
}

CaseResult stateFromBackgroundThread (PluginAccess& access, juce::int64 seed)
{
    Check check ("state set from a background thread while the editor is open and audio runs");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    // Three states to cycle through, the last one the expected result.
    std::vector<juce::MemoryBlock> states;

    for (int i = 0; i < 3; ++i)
    {
        rig.randomiseParameters();
        rig.prepare (48000.0, 256);
        SampleFaults ignored;
        rig.processNoise (256, 0.5f, ignored);
        states.emplace_back();
        rig.processor->getStateInformation (states.back());
    }

    const auto expectedParams = decodeParams (access.getPluginState (*rig.processor));
    ScopedEditorWindow window (*rig.processor);
    check.expect (window.ok(), "no editor");

    AudioThread audio (rig, 256);
    audio.startThread();
    std::atomic<bool> done{false};

    std::thread setter (
        [&]
        {
            for (int i = 0; i < 30; ++i)
            {
                const auto& state = states[(size_t) (i % 3)];
                rig.processor->setStateInformation (state.getData(), (int) state.getSize());
            }

            done = true;
        });

    for (int waited = 0; !done && waited < 60000; waited += 20)
        pumpMessages (20);

    check.expect (done.load(), "the background thread did not finish within 60 s");
    setter.join();
    pumpMessages (200);
    audio.stopThread (10000);

    const auto finalParams = decodeParams (access.getPluginState (*rig.processor));

    for (const auto& [id, value] : expectedParams)
    {
        const auto it = finalParams.find (id);
        check.expect (it != finalParams.end() && std::abs (it->second - value) <= stepOf (id) * 0.5f + 1.0e-6f,
                      id + " not at the last state's value");
    }

    check.faultsFree (audio.faults, "audio");
    return check.done ("30 restores, " + juce::String (audio.blocks.load()) + " blocks, editor open");
}

//==============================================================================
CaseResult buses (PluginAccess& access, juce::int64 seed)
{
    Check check ("buses: stereo and mono run, other layouts refused, default restored");
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    using Set = juce::AudioChannelSet;
    auto& p = *rig.processor;
    const auto defaultLayout = p.getBusesLayout();
    auto layoutOf = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    SampleFaults faults;
    rig.prepare (48000.0, 512);

    for (int b = 0; b < 10; ++b)
        rig.processNoise (512, 0.5f, faults);

    rig.processor->releaseResources();
    juce::String monoNote;

    if (access.offersMono())
    {
        if (check.expect (p.setBusesLayout (layoutOf (Set::mono(), Set::mono())), "mono to mono refused"))
        {
            rig.prepare (48000.0, 512);
            check.expect (rig.numChannels == 1, "mono layout runs " + juce::String (rig.numChannels) + " channels");

            for (int b = 0; b < 10; ++b)
                rig.processNoise (512, 0.5f, faults);

            rig.processor->releaseResources();
        }
    }
    else
    {
        monoNote = "; mono not offered (the format's ports are fixed stereo)";
    }

    const std::vector<std::pair<const char*, juce::AudioProcessor::BusesLayout>> refused{
        {"mono in, stereo out", layoutOf (Set::mono(), Set::stereo())},
        {"stereo in, mono out", layoutOf (Set::stereo(), Set::mono())},
        {"no input, stereo out", layoutOf (Set::disabled(), Set::stereo())},
        {"stereo in, no output", layoutOf (Set::stereo(), Set::disabled())},
        {"5.1 in, 5.1 out", layoutOf (Set::create5point1(), Set::create5point1())},
    };

    for (const auto& [name, layout] : refused)
    {
        const auto before = p.getBusesLayout();
        check.expect (!p.setBusesLayout (layout), juce::String (name) + " accepted");
        check.expect (p.getBusesLayout() == before, juce::String (name) + ": the refusal changed the layout");
    }

    check.expect (p.setBusesLayout (defaultLayout), "the default layout refused");
    check.expect (p.getBusesLayout() == defaultLayout, "the default layout not restored");
    rig.prepare (48000.0, 512);
    check.expect (rig.numChannels == 2, "the restored layout runs " + juce::String (rig.numChannels) + " channels");

    for (int b = 0; b < 10; ++b)
        rig.processNoise (512, 0.5f, faults);

    check.faultsFree (faults, "output");
    return check.done ("stereo" + juce::String (access.offersMono() ? " and mono" : "") + " ran, " +
                       juce::String ((int) refused.size()) + " layouts refused" + monoNote);
}

CaseResult identicalOutput (PluginAccess& access, const BatteryOptions& options)
{
    Check check ("output bit-identical to the directly linked processor");

    if (!check.expect (options.renderReference != nullptr, "no reference renderer"))
        return check.done();

    juce::String error;
    const auto ours = renderProbe (access, error);

    if (!check.expect (error.isEmpty(), error))
        return check.done();

    juce::TemporaryFile file (".f32");

    if (!check.expect (options.renderReference (file.getFile()), "the reference renderer failed"))
        return check.done();

    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    const auto* reference = static_cast<const float*> (data.getData());
    const auto count = data.getSize() / sizeof (float);

    if (!check.expect (count == ours.size(),
                       juce::String ((int) ours.size()) + " samples against " + juce::String ((int) count)))
        return check.done();

    for (size_t i = 0; i < count; ++i)
    {
        if (std::memcmp (&reference[i], &ours[i], sizeof (float)) != 0)
        {
            check.expect (false, "first difference at frame " + juce::String ((int) (i / 2)) + " channel " +
                                     juce::String ((int) (i % 2)) + ": " + juce::String (ours[i], 9) + " against " +
                                     juce::String (reference[i], 9));
            break;
        }
    }

    return check.done (juce::String ((int) (count / 2)) + " frames identical");
}
} // namespace

//==============================================================================
bool applySettings (PluginAccess& access, juce::AudioProcessor& processor, const Settings& settings)
{
    const auto block = access.getPluginState (processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return false;

    for (const auto& [id, value] : settings.params)
    {
        auto* param = xml->getChildByAttribute ("id", id);

        if (param == nullptr)
            return false;

        param->setAttribute ("value", value);
    }

    if (settings.pattern.has_value())
    {
        auto* grid = xml->getChildByName ("GlitchGrid");

        if (grid == nullptr)
            grid = xml->createNewChildElement ("GlitchGrid");

        for (int row = 0; row < patternRows; ++row)
            grid->setAttribute ("row" + juce::String (row), rowText ((*settings.pattern)[(size_t) row]));
    }

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    access.setPluginState (processor, edited);
    return true;
}

std::vector<float> renderProbe (PluginAccess& access, juce::String& error)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    constexpr int numBlocks = 240;

    auto processor = access.create();

    if (processor == nullptr)
    {
        error = "no instance";
        return {};
    }

    Settings settings;
    settings.params = {{"drive", 70.0f}, {"mode", 1.0f},    {"filterCutoff", 5000.0f}, {"filterReso", 2.0f},
                       {"mix", 80.0f},   {"output", -3.0f}, {"glitchOn", 1.0f},        {"glitchChaos", 30.0f}};
    Pattern pattern{};
    pattern[1][0] = 4; // TAPE STOP
    pattern[1][8] = 2;
    pattern[3][4] = 3; // REVERSE
    pattern[3][12] = 4;
    settings.pattern = pattern;

    if (!applySettings (access, *processor, settings))
    {
        error = "the probe's settings could not be applied";
        return {};
    }

    BatteryPlayHead playHead;
    playHead.play (140.0, 0.0);
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (rate, blockSize);
    processor->setRateAndBufferSizeDetails (rate, blockSize);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    output.reserve ((size_t) (2 * blockSize * numBlocks));
    int64_t frame = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++frame)
        {
            const auto tone =
                0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) frame / rate);
            buffer.setSample (0, i, tone + 0.1f * (2.0f * random.nextFloat() - 1.0f));
            buffer.setSample (1, i, -tone + 0.1f * (2.0f * random.nextFloat() - 1.0f));
        }

        runBlock (*processor, buffer, midi);
        midi.clear();
        playHead.advance (blockSize, rate);

        for (int i = 0; i < blockSize; ++i)
        {
            output.push_back (buffer.getSample (0, i));
            output.push_back (buffer.getSample (1, i));
        }
    }

    processor->releaseResources();
    processor->setPlayHead (nullptr);
    return output;
}

std::vector<CaseResult> runBattery (PluginAccess& access, const BatteryOptions& options)
{
    std::vector<CaseResult> results;
    const auto seed = options.seed;
    auto add = [&] (CaseResult result)
    {
        if (options.onResult)
            options.onResult (result);

        results.push_back (std::move (result));
    };

    if (!options.audioOnly)
    {
        add (openAndClose (access, seed));
        add (pluginInfo (access, seed));
        add (programs (access, seed));

        if (options.withEditor)
            add (editorOpenClose (access, seed));
    }

    for (auto rate : mainRates)
        add (audioAtRate (access, seed, rate, false));

    add (audioAtRate (access, seed, 384000.0, true));
    add (zeroLengthBlocks (access, seed));
    add (oversizedBlock (access, seed));
    add (rateChangeWithoutRelease (access, seed));

    for (int mode = 0; mode < 4; ++mode)
        add (silenceAfterNoise (access, seed, mode));

    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto& poison : {Poison{"a block of NaN", std::numeric_limits<float>::quiet_NaN(), true},
                               Poison{"a block of +infinity", inf, true}, Poison{"a block of -infinity", -inf, true},
                               Poison{"one NaN sample", std::numeric_limits<float>::quiet_NaN(), false},
                               Poison{"one sample of 3e38", 3.0e38f, false}})
        add (recoveryFromPoison (access, seed, poison));

    add (automationSubBlocks (access, seed));

    add (parameterThreadSafety (access, seed));

    add (transportJumps (access, seed));

    if (!options.audioOnly)
    {
        add (stateRoundTrip (access, seed));
        add (stateByteIdentical (access, seed));

        if (options.withEditor)
            add (stateFromBackgroundThread (access, seed));
    }

    add (buses (access, seed));

    if (!options.audioOnly && options.renderReference != nullptr)
        add (identicalOutput (access, options));

    return results;
}
} // namespace nebrisk::host
