#pragma once

#include <juce_dsp/juce_dsp.h>

namespace nebrisk
{
/** The drive stage's 4x oversampler, stereo: two half-band polyphase IIR stages at their best
    quality, without rounding the latency to whole samples. The processor and nebrisk-bench both
    build theirs as this type, so the bench always times the oversampler that ships. */
class Oversampler final : public juce::dsp::Oversampling<float>
{
public:
    Oversampler()
        : juce::dsp::Oversampling<float> (numChannels, stages, filterHalfBandPolyphaseIIR, true, false)
    {
    }

    static constexpr size_t numChannels = 2;
    /** Each stage doubles the rate. */
    static constexpr size_t stages = 2;
};
} // namespace nebrisk
