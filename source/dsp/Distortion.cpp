#include "Distortion.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__)
#include <immintrin.h>

// glibc's vector maths library: four tanhf at once, dispatched at run time to the best ISA.
extern "C" __m128 _ZGVbN4v_tanhf (__m128);
#define NEBRISK_VECTOR_TANH 1
#endif

namespace nebrisk::distortion
{
namespace
{
// The loops below are written without branches so the compiler can vectorise them; each
// gives exactly what the scalar reference in the header gives for every input below 2^23
// (far beyond any signal), NaN and infinities included.

inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline float fromBits (std::uint32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

inline float copySign (float magnitude, float sign) noexcept
{
    return fromBits ((bitsOf (magnitude) & 0x7fffffffu) | (bitsOf (sign) & 0x80000000u));
}

/** x, negated when sign is negative. */
inline float applySign (float x, float sign) noexcept
{
    return fromBits (bitsOf (x) ^ (bitsOf (sign) & 0x80000000u));
}

/** round() with halves away from zero, via truncation: exact for every float. */
inline float roundHalfAway (float y) noexcept
{
    const auto magnitude = std::abs (y);
    const auto small = magnitude < 8388608.0f; // from 2^23 on every float is a whole number
    const auto truncated = (float) (std::int32_t) (small ? y : 0.0f);
    const auto fraction = std::abs (y - truncated);
    const auto rounded = truncated + copySign (fraction >= 0.5f ? 1.0f : 0.0f, y);
    return small ? rounded : y;
}

/** The reflection loop in closed form: m reflections of a value above 1 leave a - 2m,
    negated when m is odd, with m = ceil ((a - 1) / 2) capped at the loop's limit. */
inline float foldClosedForm (float v) noexcept
{
    const auto a = std::abs (v);
    const auto outside = a > 1.0f;
    const auto half = outside ? std::min ((a - 1.0f) * 0.5f, 64.0f) : 0.0f;
    auto reflections = (std::int32_t) half;
    reflections += ((float) reflections < half) ? 1 : 0;
    reflections = std::min (reflections, (std::int32_t) maxFoldbackReflections);
    const auto r = a - 2.0f * (float) reflections;
    const auto folded = (reflections & 1) != 0 ? -r : r;
    return outside ? applySign (folded, v) : v;
}
} // namespace

void process (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    switch (mode)
    {
        case Mode::hardClip:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = hardClip (samples[i], gain);
            break;

        case Mode::softClip:
        {
            int i = 0;
#if NEBRISK_VECTOR_TANH
            const auto gains = _mm_set1_ps (gain);

            for (; i + 4 <= numSamples; i += 4)
                _mm_storeu_ps (samples + i, _ZGVbN4v_tanhf (_mm_mul_ps (_mm_loadu_ps (samples + i), gains)));
#endif
            for (; i < numSamples; ++i)
                samples[i] = softClip (samples[i], gain);
            break;
        }

        case Mode::bitCrush:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = roundHalfAway (gain * samples[i] * crushLevels) / crushLevels;
            break;

        case Mode::foldback:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = foldClosedForm (gain * samples[i]);
            break;
    }
}
} // namespace nebrisk::distortion
