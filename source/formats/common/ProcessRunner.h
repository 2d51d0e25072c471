#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Runs the processor for a format wrapper on the host's buffers, on the audio thread.

    The input is copied into a buffer of our own before the processor runs and the result copied
    out after, so a host may pass one buffer as input and output, or all ports as one. The
    processor runs with the channels of its main output bus (one or two) as `prepare` found it. A run
    longer than the prepared length is processed in pieces of at most that length; before each
    piece `beforePiece` is told its length (a wrapper's play head moves on to it).
    While the processor is suspended, or another thread holds its callback lock, the output is
    silence rather than a wait; bypassed, it is the input. Nothing here allocates, locks or
    waits once `prepare` has run. */
namespace nebrisk::formats
{
class ProcessRunner
{
public:
    static constexpr int maxChannels = 2;

    explicit ProcessRunner (juce::AudioProcessor&);

    /** Not on the audio thread: sizes the buffer and prepares the processor, whose bus layout
        is set by then. */
    void prepare (double sampleRate, int maxBlockLength);

    /** Called before each piece of a run with its length, on the audio thread. */
    void (*beforePiece) (void* context, int numSamples) = nullptr;
    void* beforePieceContext = nullptr;

    /** `numChannels()` pointers each; any may be null: a missing input reads as silence, a
        missing output is skipped. */
    void process (const float* const* inputs, float* const* outputs, int numSamples, bool bypassed) noexcept;

    int preparedLength() const noexcept { return maxLength; }
    int numChannels() const noexcept { return channels; }

    /** The channels a processor runs with now: those of its main output bus, one or two. */
    static int channelsOf (const juce::AudioProcessor& p) noexcept
    {
        return juce::jlimit (1, maxChannels, p.getMainBusNumOutputChannels());
    }

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    int maxLength = 0;
    int channels = maxChannels;

    void runPiece (const float* const* inputs, float* const* outputs, int offset, int length) noexcept;
};
} // namespace nebrisk::formats
