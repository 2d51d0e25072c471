#pragma once

#include <cmath>

/** The four drive-stage transfer functions, applied at the oversampled rate. */
namespace nebrisk::distortion
{
enum class Mode
{
    hardClip = 0,
    softClip = 1,
    bitCrush = 2,
    foldback = 3
};

/** Reflections are capped so a huge drive cannot stall the audio thread. */
constexpr int maxFoldbackReflections = 32;

inline float hardClip (float x, float gain) noexcept
{
    const auto v = gain * x;
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

inline float softClip (float x, float gain) noexcept
{
    return std::tanh (gain * x);
}

/** Rounds halves away from zero; no limiting, so the result may exceed full scale. */
inline float bitCrush (float x, float gain, float levels) noexcept
{
    return std::round (gain * x * levels) / levels;
}

inline float foldback (float x, float gain) noexcept
{
    auto v = gain * x;

    for (int i = 0; i < maxFoldbackReflections && (v > 1.0f || v < -1.0f); ++i)
        v = v > 1.0f ? 2.0f - v : -2.0f - v;

    return v;
}

/** 2^(16 - 14 * drive / 100): 65536 levels at drive 0, 4 at drive 100. */
inline float crushLevelsForDrive (float drive) noexcept
{
    return std::pow (2.0f, (drive * -14.0f) / 100.0f + 16.0f);
}

/** Applies one mode to a whole channel; the mode is chosen once, outside the sample loop,
    and the widest instruction set the CPU has among those below. */
void process (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept;

/** The instruction sets the block loops are built for; each gives the same bits. */
enum class InstructionSet
{
    baseline,
    avx2
};

bool isAvailable (InstructionSet set) noexcept;

/** process() with a given instruction set (the baseline one when the CPU lacks it), so tests
    can hold every copy to the per-sample definitions. */
void processWith (InstructionSet set, Mode mode, float* samples, int numSamples, float gain,
                  float crushLevels) noexcept;
} // namespace nebrisk::distortion
