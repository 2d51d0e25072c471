#include "Distortion.h"

#include <cstdint>
#include <cstring>

// Where the compiler can build a function for AVX2 and check the CPU for it at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NEBRISK_DISPATCH_AVX2 1
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GLIBC__)
// glibc's vector maths library: four tanhf at once, dispatched at run time to the best ISA.
extern "C" __m128 _ZGVbN4v_tanhf (__m128);
// Eight at a time; for every one of the 2^32 floats it gives the four-lane version's bits.
extern "C" __attribute__ ((target ("avx2"))) __m256 _ZGVdN8v_tanhf (__m256);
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

/** round() with halves away from zero, via truncation: the same value for every float, but
    +0.0 where round() gives -0.0 (for -0.5 < y <= -0.0); the drive has always rounded so. */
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

/** The loops for every mode but soft clip, as the compiler vectorises them. */
inline void processPlainLoops (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    switch (mode)
    {
        case Mode::hardClip:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = hardClip (samples[i], gain);
            break;

        case Mode::bitCrush:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = roundHalfAway (gain * samples[i] * crushLevels) / crushLevels;
            break;

        case Mode::foldback:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = foldClosedForm (gain * samples[i]);
            break;

        case Mode::softClip:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = softClip (samples[i], gain);
            break;
    }
}

void processSoftClip (float* samples, int numSamples, float gain) noexcept
{
    int i = 0;
#if NEBRISK_VECTOR_TANH
    const auto gains = _mm_set1_ps (gain);

    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (samples + i, _ZGVbN4v_tanhf (_mm_mul_ps (_mm_loadu_ps (samples + i), gains)));
#endif
    for (; i < numSamples; ++i)
        samples[i] = softClip (samples[i], gain);
}

void processBaseline (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    processPlainLoops (mode, samples, numSamples, gain, crushLevels);
}

#if NEBRISK_DISPATCH_AVX2
// Eight lanes instead of four, written out because the compiler does not vectorise these two
// loops for AVX2. Each step is the scalar form's, lane by lane, and AVX2 alone (not FMA)
// rounds every operation as the baseline does, so both copies give the same bits.
#define NEBRISK_AVX2 __attribute__ ((target ("avx2")))

NEBRISK_AVX2 inline __m256 absAvx2 (__m256 x) noexcept
{
    return _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
}

NEBRISK_AVX2 inline __m256 signOfAvx2 (__m256 x) noexcept
{
    return _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0x80000000u))));
}

/** roundHalfAway, eight at a time. */
NEBRISK_AVX2 inline __m256 roundHalfAwayAvx2 (__m256 y) noexcept
{
    const auto small = _mm256_cmp_ps (absAvx2 (y), _mm256_set1_ps (8388608.0f), _CMP_LT_OQ);
    const auto truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_and_ps (small, y)));
    const auto fraction = absAvx2 (_mm256_sub_ps (y, truncated));
    const auto one = _mm256_and_ps (_mm256_cmp_ps (fraction, _mm256_set1_ps (0.5f), _CMP_GE_OQ), _mm256_set1_ps (1.0f));
    const auto rounded = _mm256_add_ps (truncated, _mm256_or_ps (one, signOfAvx2 (y)));
    return _mm256_blendv_ps (y, rounded, small);
}

/** foldClosedForm, eight at a time. */
NEBRISK_AVX2 inline __m256 foldClosedFormAvx2 (__m256 v) noexcept
{
    const auto a = absAvx2 (v);
    const auto outside = _mm256_cmp_ps (a, _mm256_set1_ps (1.0f), _CMP_GT_OQ);
    const auto excess = _mm256_mul_ps (_mm256_sub_ps (a, _mm256_set1_ps (1.0f)), _mm256_set1_ps (0.5f));
    // std::min (excess, 64): excess where it is below 64, else 64 (never NaN where outside).
    const auto capped =
        _mm256_blendv_ps (_mm256_set1_ps (64.0f), excess, _mm256_cmp_ps (excess, _mm256_set1_ps (64.0f), _CMP_LT_OQ));
    const auto half = _mm256_and_ps (outside, capped);
    auto reflections = _mm256_cvttps_epi32 (half);
    const auto below = _mm256_cmp_ps (_mm256_cvtepi32_ps (reflections), half, _CMP_LT_OQ);
    reflections = _mm256_sub_epi32 (reflections, _mm256_castps_si256 (below)); // a true mask is -1
    reflections = _mm256_min_epi32 (reflections, _mm256_set1_epi32 (maxFoldbackReflections));
    const auto r = _mm256_sub_ps (a, _mm256_mul_ps (_mm256_set1_ps (2.0f), _mm256_cvtepi32_ps (reflections)));
    const auto oddSign = _mm256_castsi256_ps (_mm256_slli_epi32 (reflections, 31));
    const auto folded = _mm256_xor_ps (r, oddSign);
    return _mm256_blendv_ps (v, _mm256_xor_ps (folded, signOfAvx2 (v)), outside);
}

NEBRISK_AVX2 void processAvx2 (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    const auto gains = _mm256_set1_ps (gain);
    int i = 0;

    switch (mode)
    {
        case Mode::bitCrush:
        {
            const auto levels = _mm256_set1_ps (crushLevels);

            for (; i + 8 <= numSamples; i += 8)
            {
                const auto y = _mm256_mul_ps (_mm256_mul_ps (gains, _mm256_loadu_ps (samples + i)), levels);
                _mm256_storeu_ps (samples + i, _mm256_div_ps (roundHalfAwayAvx2 (y), levels));
            }
            break;
        }

        case Mode::foldback:
            for (; i + 8 <= numSamples; i += 8)
                _mm256_storeu_ps (samples + i,
                                  foldClosedFormAvx2 (_mm256_mul_ps (gains, _mm256_loadu_ps (samples + i))));
            break;

        case Mode::softClip:
#if NEBRISK_VECTOR_TANH
            for (; i + 8 <= numSamples; i += 8)
                _mm256_storeu_ps (samples + i, _ZGVdN8v_tanhf (_mm256_mul_ps (_mm256_loadu_ps (samples + i), gains)));
#endif
            // The rest as the baseline takes it: four at a time, then one by one.
            processSoftClip (samples + i, numSamples - i, gain);
            return;

        case Mode::hardClip:
            break;
    }

    // The rest, and hard clip whole: the compiler's own loops.
    processPlainLoops (mode, samples + i, numSamples - i, gain, crushLevels);
}

bool detectAvx2() noexcept
{
    // Read at load time, possibly before the compiler's own CPU probe has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool cpuHasAvx2 = detectAvx2();
#endif
} // namespace

bool isAvailable (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::baseline:
            return true;
        case InstructionSet::avx2:
#if NEBRISK_DISPATCH_AVX2
            return cpuHasAvx2;
#else
            return false;
#endif
    }

    return false;
}

void processWith (InstructionSet set, Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
#if NEBRISK_DISPATCH_AVX2
    if (set == InstructionSet::avx2 && cpuHasAvx2)
    {
        processAvx2 (mode, samples, numSamples, gain, crushLevels);
        return;
    }
#else
    static_cast<void> (set);
#endif

    if (mode == Mode::softClip)
    {
        processSoftClip (samples, numSamples, gain);
        return;
    }
    processBaseline (mode, samples, numSamples, gain, crushLevels);
}

void process (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    processWith (isAvailable (InstructionSet::avx2) ? InstructionSet::avx2 : InstructionSet::baseline, mode, samples,
                 numSamples, gain, crushLevels);
}
} // namespace nebrisk::distortion
