#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace nebrisk::filter
{
/** The left and right state-variable filters in one inlined loop. The coefficients and the
    per-sample arithmetic are juce::dsp::StateVariableTPTFilter<float>'s, operation for
    operation, so the output carries the same bits; what is saved is a call and a type switch
    per sample and channel, and the coefficients are only recomputed when a setting changes.
    The two channels' recursions are independent, so they overlap in the processor. */
class StereoStateVariable
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    StereoStateVariable() noexcept { update(); }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void reset() noexcept { left1 = left2 = right1 = right2 = 0.0f; }

    void setParameters (Type newType, float newCutoff, float newResonance) noexcept
    {
        type = newType;

        if (newCutoff != cutoff || newResonance != resonance)
        {
            cutoff = newCutoff;
            resonance = newResonance;
            update();
        }
    }

    /** Filters both channels in place, left then right per sample. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        process (left, right, numSamples,
                 [left, right] (int i, float l, float r) noexcept
                 {
                     left[i] = l;
                     right[i] = r;
                 });
    }

    /** Filters both channels, left then right per sample, and hands each output pair to
        write (i, left, right), which stores it: work that does not feed the recursion runs
        in the time the recursion waits on itself. */
    template <typename Write>
    void process (const float* left, const float* right, int numSamples, Write&& write) noexcept
    {
        switch (type)
        {
            case Type::highpass:
                run<Type::highpass> (left, right, numSamples, write);
                break;
            case Type::bandpass:
                run<Type::bandpass> (left, right, numSamples, write);
                break;
            case Type::lowpass:
            default:
                run<Type::lowpass> (left, right, numSamples, write);
                break;
        }
    }

private:
    template <Type outputType, typename Write>
    void run (const float* left, const float* right, int numSamples, Write& write) noexcept
    {
        const auto gainSum = g + R2;
        auto l1 = left1, l2 = left2, r1 = right1, r2 = right2;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto highL = h * (left[i] - l1 * gainSum - l2);
            const auto bandL = highL * g + l1;
            l1 = highL * g + bandL;
            const auto lowL = bandL * g + l2;
            l2 = bandL * g + lowL;

            const auto highR = h * (right[i] - r1 * gainSum - r2);
            const auto bandR = highR * g + r1;
            r1 = highR * g + bandR;
            const auto lowR = bandR * g + r2;
            r2 = bandR * g + lowR;

            write (i, pick<outputType> (lowL, bandL, highL), pick<outputType> (lowR, bandR, highR));
        }

        left1 = l1;
        left2 = l2;
        right1 = r1;
        right2 = r2;
    }

    template <Type outputType>
    static float pick (float low, float band, float high) noexcept
    {
        if constexpr (outputType == Type::highpass)
            return high;
        else if constexpr (outputType == Type::bandpass)
            return band;
        else
            return low;
    }

    /** JUCE's coefficient formulas, with its mix of double and float steps. */
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoff = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float left1 = 0.0f, left2 = 0.0f, right1 = 0.0f, right2 = 0.0f;
};
} // namespace nebrisk::filter
