#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Oversampler.h"
#include "dsp/StepTimeline.h"
#include "glitch/GlitchPattern.h"
#include "glitch/GlitchStage.h"
#include "params/ParameterSnapshot.h"

#include <array>
#include <atomic>

/** The Nebrisk Tessit processor: drive at 4x, state-variable filter, mix and output gain,
    then a tempo-synced 16-step glitch sequencer. Everything the editor shows is published
    through the public atomics below; nothing else crosses between the threads. */
class RavokDistortionProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numGlitchRows = nebrisk::glitch::numRows;
    static constexpr int numSteps = nebrisk::glitch::numSteps;
    static constexpr int scopeSize = 256;
    static constexpr int captureSize = nebrisk::glitch::GlitchStage::captureSize;

    /** Effect names in row order: the row index is an effect's identity everywhere. */
    static const char* const glitchNames[numGlitchRows];

    RavokDistortionProcessor();
    ~RavokDistortionProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    /** Clears what past input left in the signal path (the oversampler's and the filters' state,
        the glitch stage's capture ring and running effects) without allocating: a host's reset
        between blocks, after which silence in is silence out. Parameters, pattern and step
        clock stay as they are. Not `reset()`, which JUCE's clients call on their own occasions. */
    void clearSignalState() noexcept;

    /** clearSignalState, and the step clock forgets its steps: the own clock starts again from
        step 0 at the tempo it runs at. A wrapper's activation without a new prepare (LV2's
        activate); allocates nothing. */
    void restartPlayback() noexcept;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a saved state as setStateInformation does, and tells whether the block was
        used: false for a block that is not a state of ours or that the guards refuse, in which
        case nothing changed. Tools that read state files ask this one path. */
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Tells the step clock what the coming block of numSamples follows: the host's tempo and
        position, or its own count. The steps themselves begin, and start their effects, on
        their own samples while the glitch stage runs through the block. */
    void updateStepPosition (const juce::AudioPlayHead::PositionInfo& position, int numSamples);

    /** Starts the effect of one row: draws its random lengths or depth from the chaos amount. */
    void initGlitchEffect (int row);

    /** Reseeds the generator behind the glitch effects' random choices, for repeatable renders.
        Call it from the thread that owns the processor while no block is being processed. */
    void setRandomSeed (juce::int64 seed);

    /** Tells the host every parameter's value, changed or not: after a restore a host (and an
        LV2 UI, which passes the values on to the host's ports) would otherwise show stale
        controls for every value the restore left as it was. */
    void announceParameterValues();

    /** Tells the host the pattern was edited: the pattern is no parameter, so without this a host
        would not know its session changed and could close it without asking to save. Call it on
        the message thread after an edit. */
    void announcePatternEdit();

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Published for the editor: each value a separate atomic, written by the audio thread.
    std::array<std::atomic<float>, scopeSize> scopeBuffer{};
    std::atomic<float> inputLevelL{0.0f};
    std::atomic<float> inputLevelR{0.0f};
    std::atomic<float> outputLevelL{0.0f};
    std::atomic<float> outputLevelR{0.0f};

    /** Row = effect, column = step; n >= 1 starts a block of n steps, 0 starts none. */
    std::atomic<int> glitchPattern[numGlitchRows][numSteps]{};
    /** The block rules over glitchPattern: everything that reads or writes blocks goes through it. */
    const nebrisk::glitch::GlitchPattern pattern{glitchPattern};
    std::atomic<int> currentStep{-1};
    std::atomic<int> activeGlitches{0};

private:
    friend struct ProcessorProbe; // test access to the audio-thread state

    nebrisk::Oversampler oversampling;
    int scopeWritePos = 0;
    juce::dsp::StateVariableTPTFilter<float> filterL;
    juce::dsp::StateVariableTPTFilter<float> filterR;

    double currentSampleRate = 44100.0;
    double samplesPerStep = 0.0;
    double currentBpm = 120.0;
    // Where each step begins inside a block; owns the step index and the own clock's count.
    nebrisk::stepclock::StepTimeline stepTimeline;

    nebrisk::glitch::GlitchStage glitchStage;

    //==============================================================================
    // The parameters' raw values as the audio thread reads them: finite and in range.
    nebrisk::params::SnapshotReader parameterValues{parameters};

    /** Held by a save and by a restore: a restore completes the tree after handing it to JUCE. */
    juce::CriticalSection stateLock;

    /** Holds the dry copy of a block; sized in prepareToPlay so the audio thread never allocates. */
    juce::AudioBuffer<float> dryBuffer;
    int preparedBlockSize = 0;

    void processChunk (juce::AudioBuffer<float>& buffer);
    void recoverFromOverflow (juce::AudioBuffer<float>& buffer);
    void runGlitchStage (juce::dsp::AudioBlock<float> block);
    void startStepBeginningNow();
    void publishScope (const juce::AudioBuffer<float>& buffer);
    float chaosAmount();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavokDistortionProcessor)
};
