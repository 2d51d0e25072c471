/*
 * Raises a stereo block through cascaded 2x stages and brings it back down. Each stage is a
 * half-band polyphase allpass lowpass whose coefficients come from JUCE's filter design. One SSE
 * register carries four chains (left direct, left delayed, right direct, right delayed), so both
 * channels and both branches advance together, one sample at a time. processSamplesUp fills each
 * stage's buffer and returns the last one; the caller works on it in place, and processSamplesDown
 * then runs the stages in reverse over those same buffers. Filter states and the down delays
 * persist across blocks. initProcessing must size the buffers before either call.
 */
#include "dsp/Oversampler.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace nebrisk
{
namespace
{
// The settings JuceOversampler gives JUCE: two stages at maximum quality; the first, at the
// base rate, has half the transition width.
struct StageDesign
{
    // Normalised transition width and stopband attenuation in dB, for the upsampling and the
    // downsampling filter of one stage.
    float transitionUp, stopbandUp, transitionDown, stopbandDown;
};

// Stage 0 uses half the transition width at -90 and -75 dB. Stage 1 uses the full width, 10 dB
// less strict (-80 and -65 dB).
constexpr StageDesign stageDesigns[JuceOversampler::stages] = {{0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f},
                                                               {0.10f, -90.0f + 10.0f, 0.12f, -75.0f + 10.0f}};

/** A float whose bits are all set: a lane mask. */
float allBitsSet() noexcept
{
    const auto bits = ~std::uint32_t{0};
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

/** Lanes where mask is set take a, the others keep b. */
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    // A bitwise blend with no branch; the mask lanes are all ones or all zeros.
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

/** One sample through every section of the four chains, as JUCE's loop computes each:
    output = alpha * input + state; state = input - alpha * output. */
template <int sections>
inline __m128 runSections (__m128 x, const __m128* alpha, __m128* state, __m128 lastActive) noexcept
{
    // Every section but the last is active in all four lanes.
    for (int n = 0; n < sections - 1; ++n)
    {
        const auto output = _mm_add_ps (_mm_mul_ps (alpha[n], x), state[n]);
        state[n] = _mm_sub_ps (x, _mm_mul_ps (alpha[n], output));
        x = output;
    }

    // The delayed branches may have one section fewer: those lanes pass it unchanged.
    constexpr int n = sections - 1;
    const auto output = _mm_add_ps (_mm_mul_ps (alpha[n], x), state[n]);
    // An inactive lane keeps its state. Its output is its input, so a branch with fewer sections
    // still returns its chain's result.
    state[n] = select (lastActive, _mm_sub_ps (x, _mm_mul_ps (alpha[n], output)), state[n]);
    return select (lastActive, output, x);
}

struct Lanes
{
    // Per section: lanes 0–3 hold {left direct, left delayed, right direct, right delayed}, as
    // laid out by design().
    __m128 alpha[Oversampler::maxSections];
    __m128 state[Oversampler::maxSections];
    __m128 lastActive;
};

template <int sections>
void loadLanes (const Oversampler::Filter& filter, Lanes& lanes) noexcept
{
    for (int n = 0; n < sections; ++n)
    {
        lanes.alpha[n] = _mm_load_ps (filter.coefficients[(size_t) n].data());
        lanes.state[n] = _mm_load_ps (filter.states[(size_t) n].data());
    }

    // Only the last section can be inactive in the delayed lanes, because the delayed path has at
    // most one section fewer than the direct path.
    lanes.lastActive = _mm_load_ps (filter.active[(size_t) sections - 1].data());
}

/** Stores the states back; with one channel, the right lanes keep what they held, as JUCE
    leaves a channel it was not given alone. */
template <int sections>
void storeLanes (Oversampler::Filter& filter, const Lanes& lanes, bool stereo) noexcept
{
    for (int n = 0; n < sections; ++n)
    {
        auto* state = filter.states[(size_t) n].data();

        // The low half holds the left channel's two branches, so a mono call writes back only
        // those two lanes.
        if (stereo)
            _mm_store_ps (state, lanes.state[n]);
        else
            _mm_storel_pi (reinterpret_cast<__m64*> (state), lanes.state[n]);
    }
}

template <int sections>
void upsample (Oversampler::Filter& filter, const float* left, const float* right, float* outLeft, float* outRight,
               size_t numSamples) noexcept
{
    Lanes lanes;
    loadLanes<sections> (filter, lanes);
    const bool stereo = right != nullptr;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // Both branches of a channel take its sample.
        const auto pair = _mm_setr_ps (left[i], stereo ? right[i] : 0.0f, 0.0f, 0.0f);
        const auto y = runSections<sections> (_mm_unpacklo_ps (pair, pair), lanes.alpha, lanes.state, lanes.lastActive);

        // The direct branch gives the even output sample, the delayed one the odd.
        _mm_storel_pi (reinterpret_cast<__m64*> (outLeft + 2 * i), y);

        if (stereo)
            _mm_storeh_pi (reinterpret_cast<__m64*> (outRight + 2 * i), y);
    }

    storeLanes<sections> (filter, lanes, stereo);
}

template <int sections>
void downsample (Oversampler::Filter& filter, float* delay, const float* left, const float* right, float* outLeft,
                 float* outRight, size_t numSamples) noexcept
{
    Lanes lanes;
    loadLanes<sections> (filter, lanes);
    const bool stereo = right != nullptr;
    const auto half = _mm_set1_ps (0.5f);
    // Lanes 0 and 2 carry each channel's delayed-branch output from the previous call, kept in
    // delay[].
    auto delayed = _mm_setr_ps (delay[0], 0.0f, stereo ? delay[1] : 0.0f, 0.0f);

    for (size_t i = 0; i < numSamples; ++i)
    {
        // The even input sample goes to the direct lane and the odd one to the delayed lane. For
        // mono input, the right lanes stay zero.
        auto x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left + 2 * i));

        if (stereo)
            x = _mm_loadh_pi (x, reinterpret_cast<const __m64*> (right + 2 * i));

        const auto y = runSections<sections> (x, lanes.alpha, lanes.state, lanes.lastActive);

        // (the last delayed output + this direct output) / 2; then the delayed output waits.
        const auto sum = _mm_mul_ps (_mm_add_ps (delayed, y), half);
        outLeft[i] = _mm_cvtss_f32 (sum);

        if (stereo)
            outRight[i] = _mm_cvtss_f32 (_mm_movehl_ps (sum, sum));

        // _MM_SHUFFLE (3, 3, 1, 1) moves the delayed outputs (lanes 1 and 3) into lanes 0 and 2
        // for the next sample.
        delayed = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 1, 1));
    }

    // Saved so the next call resumes the half-sample pairing where this block stopped.
    delay[0] = _mm_cvtss_f32 (delayed);

    if (stereo)
        delay[1] = _mm_cvtss_f32 (_mm_movehl_ps (delayed, delayed));

    storeLanes<sections> (filter, lanes, stereo);
}

/** Calls f with the section count as a compile-time constant, so the chains' states stay in
    registers. */
template <typename Function>
void withSections (int sections, Function&& f) noexcept
{
    // One case per section count from 1 to 16. Any other count processes nothing and asserts in
    // debug builds.
    switch (sections)
    {
        case 1:
            f (std::integral_constant<int, 1>{});
            break;
        case 2:
            f (std::integral_constant<int, 2>{});
            break;
        case 3:
            f (std::integral_constant<int, 3>{});
            break;
        case 4:
            f (std::integral_constant<int, 4>{});
            break;
        case 5:
            f (std::integral_constant<int, 5>{});
            break;
        case 6:
            f (std::integral_constant<int, 6>{});
            break;
        case 7:
            f (std::integral_constant<int, 7>{});
            break;
        case 8:
            f (std::integral_constant<int, 8>{});
            break;
        case 9:
            f (std::integral_constant<int, 9>{});
            break;
        case 10:
            f (std::integral_constant<int, 10>{});
            break;
        case 11:
            f (std::integral_constant<int, 11>{});
            break;
        case 12:
            f (std::integral_constant<int, 12>{});
            break;
        case 13:
            f (std::integral_constant<int, 13>{});
            break;
        case 14:
            f (std::integral_constant<int, 14>{});
            break;
        case 15:
            f (std::integral_constant<int, 15>{});
            break;
        case 16:
            f (std::integral_constant<int, 16>{});
            break;
        default:
            jassertfalse;
            break;
    }
}
} // namespace

void Oversampler::Filter::design (float normalisedTransitionWidth, float stopbandAmplitudedB)
{
    // The coefficients in JUCE's order: the direct path's, then the delayed path's after its
    // pure delay; JUCE gives the direct branch the first half, rounded up.
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
        normalisedTransitionWidth, stopbandAmplitudedB);
    juce::Array<float> all;

    // Each allpass holds a single coefficient.
    for (int i = 0; i < structure.directPath.size(); ++i)
        all.add (structure.directPath.getObjectPointer (i)->coefficients[0]);

    // Index 0 of the delayed path is skipped because it is the pure delay, not an allpass. The
    // merged list has the direct path first.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        all.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto delayedSections = all.size() / 2;
    // The direct path gets the larger half. For example, 7 coefficients give 4 direct sections and
    // 3 delayed ones. The delayed ones sit at all[4..6], and section 3's delayed lanes are masked
    // off.
    sections = all.size() - delayedSections;
    jassert (sections >= 1 && sections <= maxSections);
    // The assert catches this in debug builds. In release, the clamp keeps the count within the
    // arrays and withSections' cases.
    sections = juce::jlimit (1, maxSections, sections);

    for (int n = 0; n < maxSections; ++n)
    {
        const auto direct = n < sections ? all[n] : 0.0f;
        const auto delayed = n < delayedSections ? all[sections + n] : 0.0f;
        // Missing coefficients become 0. That section is then masked off, so the 0 never reaches
        // the output.
        coefficients[(size_t) n] = {direct, delayed, direct, delayed};

        const auto on = allBitsSet();
        // An all-ones float lane means active; 0.0f has no bits set, so it means inactive.
        const auto delayedOn = n < delayedSections ? on : 0.0f;
        active[(size_t) n] = {on, delayedOn, on, delayedOn};
    }

    // States from an earlier design would not match the new coefficients.
    reset();
}

void Oversampler::Filter::reset() noexcept
{
    for (auto& lanes : states)
        lanes.fill (0.0f);
}

void Oversampler::Filter::snapToZero() noexcept
{
    for (auto& lanes : states)
        for (auto& state : lanes)
            juce::dsp::util::snapToZero (state);
}

Oversampler::Oversampler()
{
    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].up.design (stageDesigns[s].transitionUp, stageDesigns[s].stopbandUp);
        stages[s].down.design (stageDesigns[s].transitionDown, stageDesigns[s].stopbandDown);
    }

    // A temporary JUCE-based oversampler is built only to report the latency this copy must match.
    latency = JuceOversampler().getLatencyInSamples();
}

void Oversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    // Only the block-size asserts read this. Buffers are sized from it below.
    maximumBlockSize = maximumNumberOfSamplesBeforeOversampling;
    auto size = maximumNumberOfSamplesBeforeOversampling;

    for (auto& stage : stages)
    {
        // Each stage's buffer holds its output at double the previous rate. A 512-sample block
        // gives 1024 samples, then 2048.
        size *= 2;
        stage.buffer.setSize ((int) numChannels, (int) size, false, false, true);
    }

    reset();
}

void Oversampler::reset() noexcept
{
    // Restarts the snap grid so it lines up with the cleared states.
    intoInterval = 0;

    for (auto& stage : stages)
    {
        stage.up.reset();
        stage.down.reset();
        // Without clearing, the first output sample of the next block would average with a stale
        // delayed value.
        std::fill (std::begin (stage.delayDown), std::end (stage.delayDown), 0.0f);
        stage.buffer.clear();
    }
}

template <typename Process>
void Oversampler::inSnapSegments (Filter& filter, size_t length, size_t scale, Process&& process) noexcept
{
    // With no interval set, the states are flushed once per call, after the whole length.
    if (snapInterval == 0)
    {
        process (size_t{0}, length);
        filter.snapToZero();
        return;
    }

    // The filters run sample by sample, so splitting a block where the grid falls changes no bit.
    const auto interval = snapInterval * scale;
    auto position = intoInterval * scale;

    for (size_t done = 0; done < length;)
    {
        // No segment crosses a grid point, so a flush always lands exactly on one.
        const auto n = std::min (length - done, interval - position);
        process (done, n);
        done += n;
        position += n;

        if (position == interval)
        {
            filter.snapToZero();
            position = 0;
        }
    }
}

// JUCE's first stage takes the block's channels; the later stages run on their input buffer's
// two channels, whatever the block had. The same here, so even a mono block leaves the very
// states JUCE's would.
juce::dsp::AudioBlock<float>
Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    jassert (inputBlock.getNumChannels() >= 1 && inputBlock.getNumChannels() <= numChannels);
    jassert (inputBlock.getNumSamples() <= maximumBlockSize);

    auto numSamples = inputBlock.getNumSamples();
    const float* left = inputBlock.getChannelPointer (0);
    // A null right pointer makes the first stage process only the left lanes.
    const float* right = inputBlock.getNumChannels() > 1 ? inputBlock.getChannelPointer (1) : nullptr;

    size_t scale = 1;

    for (auto& stage : stages)
    {
        auto* outLeft = stage.buffer.getWritePointer (0);
        auto* outRight = stage.buffer.getWritePointer (1);
        inSnapSegments (stage.up, numSamples, scale,
                        [&] (size_t offset, size_t length)
                        {
                            withSections (stage.up.sections,
                                          [&] (auto sections)
                                          {
                                              // Each input sample yields two outputs, so the
                                              // output offset is twice the input offset.
                                              upsample<decltype (sections)::value> (
                                                  stage.up, left + offset, right != nullptr ? right + offset : nullptr,
                                                  outLeft + 2 * offset, outRight + 2 * offset, length);
                                          });
                        });

        // The next stage reads this stage's two-channel buffer. From here on, even a mono block
        // runs both channels.
        left = outLeft;
        right = outRight;
        numSamples *= 2;
        scale *= 2;
    }

    // The sub-block has the last buffer's two channels and four times the input length when there
    // are two stages. processSamplesDown reads this same buffer.
    return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubBlock (0, numSamples);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    jassert (outputBlock.getNumChannels() >= 1 && outputBlock.getNumChannels() <= numChannels);
    jassert (outputBlock.getNumSamples() <= maximumBlockSize);

    const auto numSamples = outputBlock.getNumSamples();

    // Stages run last to first, each halving the rate into the buffer of the stage before it, or
    // into outputBlock for stage 0.
    for (auto s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        const auto* left = stage.buffer.getReadPointer (0);
        const auto* right = stage.buffer.getReadPointer (1);
        float* outLeft = nullptr;
        float* outRight = nullptr;
        // The output length at stage s is the base count shifted by s. Stage s reads twice that
        // many samples from its own buffer.
        auto length = numSamples;

        if (s == 0)
        {
            outLeft = outputBlock.getChannelPointer (0);
            outRight = outputBlock.getNumChannels() > 1 ? outputBlock.getChannelPointer (1) : nullptr;
            // A mono output drops the right input only at this last step. Stages above it still
            // filtered both channels.
            right = outRight != nullptr ? right : nullptr;
        }
        else
        {
            outLeft = stages[s - 1].buffer.getWritePointer (0);
            outRight = stages[s - 1].buffer.getWritePointer (1);
            length <<= s;
        }

        // Down stage s outputs at 2^s times the base rate, so its grid uses the same scale as the
        // up filter that fed this buffer.
        inSnapSegments (stage.down, length, (size_t) 1 << s,
                        [&] (size_t offset, size_t n)
                        {
                            withSections (stage.down.sections,
                                          [&] (auto sections)
                                          {
                                              downsample<decltype (sections)::value> (
                                                  stage.down, stage.delayDown, left + 2 * offset,
                                                  right != nullptr ? right + 2 * offset : nullptr, outLeft + offset,
                                                  outRight != nullptr ? outRight + offset : nullptr, n);
                                          });
                        });
    }

    // The grid moves only here, once per block. The up pass therefore starts from the same point
    // as the down pass. For example, intoInterval 40 plus 100 samples gives 140 % 64 = 12.
    if (snapInterval > 0)
        intoInterval = (intoInterval + numSamples) % snapInterval;
}
} // namespace nebrisk
