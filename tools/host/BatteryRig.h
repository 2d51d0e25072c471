#pragma once

// What the battery's cases share: the instance under test with its play head and buffers, the
// editor window, an audio thread, and the way a case collects its failures.
#include "Battery.h"
#include "Noise.h"
#include "glitch/GlitchPattern.h"
#include "params/ParameterIds.h"
#include "params/ParameterTable.h"

#include <atomic>
#include <cmath>
#include <map>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// JUCE's own Linux loop step (juce_linux_Messaging.cpp), as its plug-in message thread calls it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace nebrisk::host
{
/** Cell text of the saved state, as the plug-in writes it. */
inline juce::String rowText (const std::array<int, patternSteps>& row)
{
    return glitch::GlitchPattern::textOf (row);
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

    /** Applies parameter values and the pattern through the saved state; false when they could not be. */
    bool apply (const Settings& settings) { return applySettings (access, *processor, settings); }

    void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        nebrisk::fillNoise (buffer, random, amplitude);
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

    /** Processes blocks of noise of one size, all their faults added to the same counts. */
    void processNoiseBlocks (int count, int numSamples, float amplitude, SampleFaults& faults)
    {
        for (int b = 0; b < count; ++b)
            processNoise (numSamples, amplitude, faults);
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

inline void pumpMessages (int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
#else
    juce::Thread::sleep (milliseconds);
#endif
}

/** Pumps the message loop briefly, then until nothing is pending: X events already sent and the
    calls they post all run before the caller goes on. */
inline void drainMessages()
{
    pumpMessages (50);
#if JUCE_LINUX || JUCE_BSD
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
#endif
}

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
        // JUCE 7.0.5's XEmbedComponent, which embeds LV2 and VST3 editors on Linux, answers a
        // configure event of the embedded window with a callAsync on itself: what is pending runs
        // now, while it lives, not at a later pump on a freed one (docs/hosts.md).
        drainMessages();

        // The editor goes first, while the window that holds its embedded view still exists.
        window.removeAllChildren();
        editor.reset();
        window.removeFromDesktop();
    }

    bool ok() const { return editor != nullptr; }
    juce::AudioProcessorEditor* get() const { return editor.get(); }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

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
            nebrisk::fillNoise (buffer, noise, 0.5f);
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

/** Runs a case, body (check, rig, args...), on a new instance made with the seed; the case
    fails with "no instance" when none can be made. */
template <typename Body, typename... Args>
CaseResult onNewInstance (juce::String name, PluginAccess& access, juce::int64 seed, Body&& body, Args&&... args)
{
    Check check (std::move (name));
    Rig rig (access, seed);

    if (!check.expect (rig.ok(), "no instance"))
        return check.done();

    return body (check, rig, std::forward<Args> (args)...);
}

inline std::map<juce::String, float> decodeParams (const juce::MemoryBlock& state)
{
    std::map<juce::String, float> values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

/** The step of each parameter: a restored value may differ from the saved one by less. */
inline float stepOf (const juce::String& id)
{
    const auto* info = params::find (id);
    return info != nullptr ? info->step : 0.001f;
}

inline const std::array<double, 6> mainRates{22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
inline const std::array<int, 10> blockSizes{1, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
inline constexpr int blocksPerPair = 10;
} // namespace nebrisk::host
