#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace nebrisk
{
/** JUCE's 4x oversampler with the drive stage's settings, stereo: two half-band polyphase IIR
    stages at their best quality, without rounding the latency to whole samples. The reference
    the processor's own oversampler is held to, and the bench's baseline. */
class JuceOversampler final : public juce::dsp::Oversampling<float>
{
public:
    JuceOversampler()
        : juce::dsp::Oversampling<float> (numChannels, stages, filterHalfBandPolyphaseIIR, true, false)
    {
    }

    static constexpr size_t numChannels = 2;
    /** Each stage doubles the rate. */
    static constexpr size_t stages = 2;
};

/** The drive stage's 4x oversampler: computes exactly what JuceOversampler computes, to the bit,
    for any input and block size, but runs the four all-pass chains of a stage (left and right,
    each with its direct and delayed branch) side by side in SIMD lanes, where JUCE runs them
    one after the other. Each lane does JUCE's float operations in JUCE's order (no fused
    multiply-add), the coefficients come from JUCE's own filter design with the settings
    JuceOversampler gives it, and filter states below 1e-8 are set to zero at the end of each
    block as JUCE does (or, with a snap interval, on a fixed grid of input samples).

    One or two channels; blocks up to the size given to initProcessing. Real-time safe: only
    initProcessing allocates. */
class Oversampler
{
public:
    static constexpr size_t numChannels = JuceOversampler::numChannels;
    static constexpr int factor = 4;

    Oversampler();

    /** Sizes the buffers for blocks of up to maximumNumberOfSamplesBeforeOversampling, and resets. */
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);

    /** Clears every filter state and buffer, and starts the snap grid anew. */
    void reset() noexcept;

    /** Where filter states below 1e-8 are set to zero. 0, JUCE's way: at the end of every block,
        so a signal that passes near silence comes out, some 170 dB down, a little differently
        for each way of cutting it into blocks. N: after every N input samples counted from the
        last reset, wherever the blocks end, so any cut gives the bits JUCE's way gives for
        blocks of N. */
    void setSnapInterval (size_t inputSamples) noexcept { snapInterval = inputSamples; }

    /** Upsamples the block four times; the result lives in this object until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    /** Downsamples what processSamplesUp returned (processed in place) into outputBlock. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The latency JUCE's oversampler reports for the same settings, in base-rate samples. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** The most all-pass sections one branch of a stage can have. */
    static constexpr int maxSections = 16;

    /** One half-band filter: the four chains' coefficients and states, lane by lane
        (left direct, left delayed, right direct, right delayed). A lane whose branch has fewer
        sections than the other passes through the extra section unchanged. */
    struct Filter
    {
        int sections = 0;
        alignas (16) std::array<std::array<float, 4>, maxSections> coefficients{};
        alignas (16) std::array<std::array<float, 4>, maxSections> states{};
        alignas (
            16) std::array<std::array<float, 4>, maxSections> active{}; // all-ones bits where a lane has the section

        void design (float normalisedTransitionWidth, float stopbandAmplitudedB);
        void reset() noexcept;
        void snapToZero() noexcept;
    };

    struct Stage
    {
        Filter up, down;
        float delayDown[numChannels]{};
        juce::AudioBuffer<float> buffer; // this stage's output rate, both channels
    };

private:
    std::array<Stage, JuceOversampler::stages> stages;
    float latency = 0.0f;
    size_t maximumBlockSize = 0;
    size_t snapInterval = 0;
    size_t intoInterval = 0; // input samples since the last grid point, at the current block's start

    /** Runs `process (offset, length)` over a block of `length` samples at a stage's rate
        (`scale` of them per input sample), snapping `filter` where the grid (or the block) ends. */
    template <typename Process>
    void inSnapSegments (Filter& filter, size_t length, size_t scale, Process&& process) noexcept;
};
} // namespace nebrisk
