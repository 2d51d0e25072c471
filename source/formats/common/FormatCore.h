#pragma once

#include "HostValueBridge.h"
#include "JuceRuntime.h"
#include "ProcessRunner.h"
#include "PluginProcessor.h"

#include <atomic>
#include <functional>
#include <memory>

/** The plug-in as every format front-end of ours drives it: the one seam between a host's
    protocol (LV2, CLAP) and the processor. A front-end translates its protocol into these calls
    and owns nothing of the processor's.

    Order: constructing starts JUCE's runtime (JuceRuntime) first, then makes the processor with
    every bus enabled, its HostValueBridge and its ProcessRunner. Destroying frees the processor
    while JUCE's message thread is held (MessageThreadHold), so no timer or async callback of
    JUCE's runs on it, and releases the runtime last, outside the hold. Every editor of the
    processor and everything listening to its parameters must be gone first.

    Threads: the constructor, the destructor, `activate`, `deactivate`, `setChannels`,
    `saveState` and `loadState` run on the host's main thread and may allocate; `process`,
    `reset` and `restartPlayback` run on the audio thread and never allocate, lock or wait. The
    flags may be read anywhere. `onStateChanged` is called on the thread that changed the state
    (the message thread, for the editor's pattern edits). */
namespace nebrisk::formats
{
class FormatCore : private juce::AudioProcessorListener
{
public:
    FormatCore();
    ~FormatCore() override;

    FormatCore (const FormatCore&) = delete;
    FormatCore& operator= (const FormatCore&) = delete;

    /** A sample rate the processor can run at; a front-end refuses any other. */
    static bool usableSampleRate (double) noexcept;

    RavokDistortionProcessor& getProcessor() noexcept { return *processor; }
    const RavokDistortionProcessor& getProcessor() const noexcept { return *processor; }
    HostValueBridge& getBridge() noexcept { return *bridge; }
    const HostValueBridge& getBridge() const noexcept { return *bridge; }

    /** The host's transport: the processor's play head, and `beforePiece` (may be null) told the
        length of each piece the processor runs next, on the audio thread. Set before `activate`. */
    void setPlayHead (juce::AudioPlayHead*, void (*beforePiece) (void* context, int numSamples) = nullptr,
                      void* context = nullptr) noexcept;

    /** Prepares the processor for blocks up to maxBlockLength; false (and nothing changed) for an
        unusable rate or length, or while active. */
    bool activate (double sampleRate, int maxBlockLength);
    void deactivate();
    bool isActive() const noexcept { return active.load(); }

    void setProcessing (bool isProcessing) noexcept { processing.store (isProcessing); }
    bool isProcessing() const noexcept { return processing.load(); }

    /** A host's reset: the signal state cleared, the parameters and the pattern kept. */
    void reset() noexcept;

    /** As `reset`, and the own clock starts again from step 0. */
    void restartPlayback() noexcept;

    /** The channels of each side now: 1 or 2 (2 until a front-end sets one). */
    int numChannels() const noexcept { return ProcessRunner::channelsOf (*processor); }

    /** Mono or stereo, both sides alike; only while not active. */
    bool setChannels (int channels);

    /** Runs the processor on a host's buffers (ProcessRunner::process). */
    void process (const float* const* inputs, float* const* outputs, int numSamples, bool bypassed) noexcept
    {
        runner->process (inputs, outputs, numSamples, bypassed);
    }

    /** The saved state's bytes, as every format and the app store them. */
    juce::MemoryBlock saveState() const;

    /** Restores a saved state; false leaves the plug-in as it was (empty, not ours, damaged). */
    bool loadState (const void* data, std::size_t size);

    /** The texts front-ends log when they refuse a state. */
    static constexpr const char* refusedStateText =
        "Nebrisk Tessit: the state is not one of ours or is damaged; the state is left as it was";

    /** Told when the plug-in's state changes beyond its parameters (a pattern edit): a host then
        marks its session as changed. */
    std::function<void()> onStateChanged;

private:
    JuceRuntime runtime; // first in, last out
    std::unique_ptr<RavokDistortionProcessor> processor;
    std::unique_ptr<HostValueBridge> bridge;
    std::unique_ptr<ProcessRunner> runner;
    std::atomic<bool> active{false}; // atomic: a front-end's checks of a host's calls read them on any thread
    std::atomic<bool> processing{false};

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
};
} // namespace nebrisk::formats
