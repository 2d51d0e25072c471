/*
 * Checks the distortion's per-sample transfer functions, then holds the fast block loops (every
 * available instruction set), the truncating rounding and the fused block passes to those
 * per-sample definitions, plain loops or JUCE's getRMSLevel, mostly bit for bit through bitsOf.
 * The later tests drive the whole processor: ChainFixture::render feeds a signal through
 * processBlock in consecutive block views. Those tests set parameters with setPlain, call prepare
 * or prepareToPlay, then render, and read meters, pattern and capture state afterwards through the
 * processor's atomics or ProcessorProbe. Tests that compare several renders build a fresh
 * processor for each one so that no filter or oversampler state carries over.
 */
#include "dsp/BlockOps.h"
#include "dsp/Distortion.h"
#include "dsp/Rounding.h"
#include "helpers/AudioHelpers.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/ProcessorProbe.h"

#include <cstring>
#include <iomanip>
#include <vector>

namespace dist = nebrisk::distortion;

namespace
{
// Copies the float's bit pattern with memcpy rather than comparing values, so that -0.0 and 0.0,
// which == treats as equal, count as different results.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

// One sample pushed through dist::process with the given mode, gain and level count, and the value
// it must become.
struct TransferCase
{
    const char* name;
    dist::Mode mode;
    float input;
    float gain;
    float levels;
    float expected;
};

class TransferFunctionTest : public ::testing::TestWithParam<TransferCase>
{
};

// A one-sample block, so the block entry point is held to each single expected value.
TEST_P (TransferFunctionTest, MapsSample)
{
    const auto& c = GetParam();
    float sample = c.input;
    dist::process (c.mode, &sample, 1, c.gain, c.levels);
    EXPECT_FLOAT_EQ (sample, c.expected) << c.name;
}

// The crush rows fit round(x * gain * levels) / levels: 0.3 * 65536 = 19660.8 rounds to 19661;
// 0.0013 * 1000 * 4 = 5.2 rounds to 5, giving 1.25; -0.125 * 4 = -0.5 rounds away from zero to -1,
// giving -0.25. The fold rows show reflection at ±1: 1.5 becomes 2 - 1.5 = 0.5.
INSTANTIATE_TEST_SUITE_P (
    Distortion, TransferFunctionTest,
    ::testing::Values (TransferCase{"hard_within_range", dist::Mode::hardClip, 0.4f, 1.0f, 4.0f, 0.4f},
                       TransferCase{"hard_above", dist::Mode::hardClip, 1.5f, 1.0f, 4.0f, 1.0f},
                       TransferCase{"hard_below", dist::Mode::hardClip, -0.5f, 3.0f, 4.0f, -1.0f},
                       TransferCase{"soft", dist::Mode::softClip, 0.5f, 2.0f, 4.0f, std::tanh (1.0f)},
                       TransferCase{"fold_1_5", dist::Mode::foldback, 1.5f, 1.0f, 4.0f, 0.5f},
                       TransferCase{"fold_3", dist::Mode::foldback, 3.0f, 1.0f, 4.0f, -1.0f},
                       TransferCase{"fold_5_twice", dist::Mode::foldback, 5.0f, 1.0f, 4.0f, 1.0f},
                       TransferCase{"fold_negative", dist::Mode::foldback, -1.5f, 1.0f, 4.0f, -0.5f},
                       TransferCase{"fold_100_capped", dist::Mode::foldback, 100.0f, 1.0f, 4.0f, 36.0f},
                       TransferCase{"fold_1000_capped", dist::Mode::foldback, 1.0f, 1000.0f, 4.0f, 936.0f},
                       TransferCase{"crush_drive0", dist::Mode::bitCrush, 0.3f, 1.0f, 65536.0f, 19661.0f / 65536.0f},
                       TransferCase{"crush_drive100", dist::Mode::bitCrush, 0.0013f, 1000.0f, 4.0f, 1.25f},
                       TransferCase{"crush_half_away", dist::Mode::bitCrush, -0.125f, 1.0f, 4.0f, -0.25f}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The block loops are written for speed; they must give what the per-sample definitions give.
TEST (Distortion, BlockLoopsMatchTheReference)
{
    // Reference inputs: a dense ramp, random values over four decades and a list of special
    // values, all processed by every mode below.
    std::vector<float> inputs;

    // About 43,800 steps; the step is accumulated in float, so most values are not neat multiples
    // and land between the clip and fold points.
    for (float x = -300.0f; x <= 300.0f; x += 0.0137f)
        inputs.push_back (x);

    juce::Random random (11);
    // A uniform sign and fraction in [-1, 1) times 10^[-2, 2), so magnitudes run from about 0.01
    // to 100.
    for (int i = 0; i < 20000; ++i)
        inputs.push_back ((random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, random.nextFloat() * 4.0f - 2.0f));

    // Signed zeros, the clip and fold edges, infinities, NaN and a subnormal (1e-40), each of
    // which can take its own path through a vector loop.
    for (const auto special : {0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -3.0f, 0.5f, -0.5f, 2.5f, -2.5f, 65.0f, 66.0f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 1.0e-40f})
        inputs.push_back (special);

    // Every instruction set's copy, over runs of every length around the vector widths so
    // that the loops' remainders are held to the definitions too.
    std::vector<dist::InstructionSet> sets{dist::InstructionSet::baseline};

    // AVX2 is only tested on a machine that has it; elsewhere the baseline alone is held to the
    // definitions.
    if (dist::isAvailable (dist::InstructionSet::avx2))
        sets.push_back (dist::InstructionSet::avx2);

    for (const auto set : sets)
        for (const auto gain : {1.0f, 3.7f, 1000.0f})
        {
            for (const auto mode :
                 {dist::Mode::hardClip, dist::Mode::softClip, dist::Mode::bitCrush, dist::Mode::foldback})
            {
                // Splits the inputs into runs: 1 + run % 19 gives lengths 1..19, and every fifth
                // run is scaled by 211 (run 0 is 211 long, run 5 is 6 * 211 = 1266), so both full
                // vector bodies and every remainder length occur; the last run is cut to what is
                // left. Levels are fixed at 512.
                const auto processInRuns = [&] (dist::InstructionSet runSet)
                {
                    auto out = inputs;

                    for (size_t start = 0, run = 0; start < out.size(); ++run)
                    {
                        const auto length =
                            std::min ((size_t) (1 + run % 19) * (run % 5 == 0 ? 211 : 1), out.size() - start);
                        dist::processWith (runSet, mode, out.data() + start, (int) length, gain, 512.0f);
                        start += length;
                    }

                    return out;
                };

                const auto samples = processInRuns (set);
                // The baseline is run in the same pieces so that each wide result has a matching
                // baseline sample to compare bits with.
                const auto baselineSamples = processInRuns (dist::InstructionSet::baseline);

                for (size_t i = 0; i < inputs.size(); ++i)
                {
                    const auto x = inputs[i];
                    float expected = 0.0f;

                    switch (mode)
                    {
                        case dist::Mode::hardClip:
                            expected = dist::hardClip (x, gain);
                            break;
                        case dist::Mode::softClip:
                            expected = dist::softClip (x, gain);
                            break;
                        case dist::Mode::bitCrush:
                            expected = dist::bitCrush (x, gain, 512.0f);
                            break;
                        case dist::Mode::foldback:
                            expected = dist::foldback (x, gain);
                            break;
                    }

                    // NaN never equals itself, so for NaN references only NaN-ness is required.
                    if (std::isnan (expected))
                    {
                        ASSERT_TRUE (std::isnan (samples[i]))
                            << "mode " << (int) mode << " x " << x << " set " << (int) set;
                    }
                    else if (mode == dist::Mode::softClip)
                    {
                        // glibc's vector tanhf is within a few units in the last place of tanhf.
                        ASSERT_NEAR (samples[i], expected, 4.0f * std::numeric_limits<float>::epsilon())
                            << "x " << x << " gain " << gain;
                    }
                    else
                    {
                        // Every mode but soft clip must match its per-sample definition exactly.
                        ASSERT_EQ (samples[i], expected)
                            << "mode " << (int) mode << " x " << x << " gain " << gain << " set " << (int) set;
                    }

                    // The wide copies give the baseline's bits, the sign of zero included.
                    if (set != dist::InstructionSet::baseline)
                    {
                        // Bit equality also catches a wide copy that gives -0.0 where the baseline
                        // gives 0.0.
                        ASSERT_EQ (bitsOf (samples[i]), bitsOf (baselineSamples[i]))
                            << "mode " << (int) mode << " x " << x << " gain " << gain << " set " << (int) set;
                    }
                }
            }
        }
}

TEST (Distortion, CrushLevelsFollowDrive)
{
    // The three expectations are 2^16, 2^9 and 2^2 levels, points on one straight line in log2
    // (16, 9, 2) as drive goes 0, 50, 100.
    EXPECT_FLOAT_EQ (dist::crushLevelsForDrive (0.0f), 65536.0f);
    EXPECT_FLOAT_EQ (dist::crushLevelsForDrive (50.0f), 512.0f);
    EXPECT_FLOAT_EQ (dist::crushLevelsForDrive (100.0f), 4.0f);
}

namespace
{

/** Noise over a wide range of levels, with the values that take special paths mixed in. */
std::vector<float> awkwardSignal (int numSamples, juce::int64 seed)
{
    // Seeded, so each seed gives the same signal in every test that uses it.
    juce::Random random (seed);
    std::vector<float> signal ((size_t) numSamples);

    // Magnitudes from 10^-4 to 10^2; the larger ones times a gain of 1e30 or 1e36 overflow to
    // infinity and reach the scrub paths.
    for (auto& x : signal)
        x = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, random.nextFloat() * 6.0f - 4.0f);

    const float specials[] = {0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0f, -1.0f, 1.0e30f, -1.0e30f};

    // Specials go at indices 0, 37, 74 and so on while they fit: none for an empty signal, one for
    // a single sample, two for 64 samples.
    for (size_t i = 0; i < std::size (specials) && i * 37 < signal.size(); ++i)
        signal[i * 37] = specials[i];

    return signal;
}
} // namespace

// The crush steps round by truncation instead of calling std::round; it must agree bit for bit:
// a spread of every exponent and sign, every half-way value and its neighbours up to 2^24, and
// the values round() treats specially.
TEST (Rounding, HalfAwayFromZeroIsStdRound)
{
    // NaN is matched by isnan; everything else by bits, so round's sign of zero (round(-0.4) is
    // -0.0) must be reproduced too.
    const auto check = [] (float x)
    {
        const auto expected = std::round (x);
        const auto got = nebrisk::rounding::halfAwayFromZero (x);

        if (std::isnan (expected))
            ASSERT_TRUE (std::isnan (got)) << x;
        else
            ASSERT_EQ (bitsOf (got), bitsOf (expected)) << std::setprecision (10) << x;
    };

    // A stride of 4093 through all 2^32 patterns visits about a million floats of every exponent
    // and sign, NaNs and infinities included; the 64-bit counter lets the loop pass 0xffffffff and
    // end instead of wrapping.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093)
    {
        float x;
        const auto b = (std::uint32_t) bits;
        std::memcpy (&x, &b, sizeof x);
        check (x);
    }

    // Step by one up to 4096, then by a factor of 1.37 up to 2^24; floor is needed because the
    // multiplied values are no longer whole.
    for (float whole = 0.0f; whole < 16777216.0f; whole = whole < 4096.0f ? whole + 1.0f : whole * 1.37f)
    {
        for (const auto sign : {1.0f, -1.0f})
        {
            // The half-way value n + 0.5 with the given sign, followed by its neighbours towards
            // zero and away from it, and by the whole number itself.
            const auto half = sign * (std::floor (whole) + 0.5f);
            check (half);
            check (std::nextafter (half, 0.0f));
            check (std::nextafter (half, sign * 1.0e30f));
            check (sign * std::floor (whole));
        }
    }

    // 0.49999997 is the largest float below 0.5, where adding 0.5 and truncating gives 1;
    // ±8388607.5 is the largest float with a half fraction, and 8388608 = 2^23 is the first float
    // with no fraction at all.
    for (const auto x : {0.0f, -0.0f, 0.49999997f, -0.49999997f, 8388607.5f, -8388607.5f, 8388608.0f, 1.0e-40f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()})
        check (x);
}

// The block passes against the plain loops they stand for.
TEST (BlockOps, LevelsAndMixMatchThePlainLoops)
{
    // Sizes include zero and odd lengths so that empty input and loop remainders are covered.
    for (const auto numSamples : {0, 1, 3, 64, 511, 4096})
    {
        const auto left = awkwardSignal (numSamples, 5), right = awkwardSignal (numSamples, 6);
        // std::max keeps the buffer one sample long when numSamples is 0; only the first
        // numSamples samples are filled or measured.
        juce::AudioBuffer<float> buffer (2, std::max (1, numSamples));
        buffer.clear();

        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, left[(size_t) i]);
            buffer.setSample (1, i, right[(size_t) i]);
        }

        // The reference levels come from JUCE; matching them by bits requires the same summation
        // as getRMSLevel.
        const auto expectedLeft = buffer.getRMSLevel (0, 0, numSamples);
        const auto expectedRight = buffer.getRMSLevel (1, 0, numSamples);

        const auto levels = nebrisk::blockops::rms (left.data(), right.data(), numSamples);
        EXPECT_EQ (bitsOf (levels.left), bitsOf (expectedLeft)) << numSamples;
        EXPECT_EQ (bitsOf (levels.right), bitsOf (expectedRight)) << numSamples;

        for (const auto mix : {0.0f, 0.3f, 1.0f})
        {
            for (const auto gain : {0.0631f, 1.0f, 1.0e30f})
            {
                // wet goes through mixAndScrub; plain gets the scalar formula and then
                // nonfinite::scrub, and both must end with the same bits.
                auto wet = left;
                auto plain = left;

                // The wet channel weighted by mix, the dry by 1 - mix, then the gain; at a gain of
                // 1e30 large samples overflow, so scrubbing and the found flag are exercised.
                for (size_t i = 0; i < plain.size(); ++i)
                    plain[i] = (plain[i] * mix + right[i] * (1.0f - mix)) * gain;

                // The flag reports whether any non-finite sample was found; the fast pass must
                // raise it exactly when the plain one does.
                const auto expectedFound = nebrisk::nonfinite::scrub (plain.data(), numSamples);
                const auto found = nebrisk::blockops::mixAndScrub (wet.data(), right.data(), numSamples, mix, gain);
                EXPECT_EQ (found, expectedFound) << "mix " << mix << " gain " << gain;

                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_EQ (bitsOf (wet[i]), bitsOf (plain[i])) << "mix " << mix << " gain " << gain << " at " << i;
            }
        }
    }
}

// The processor's one pass (each filtered pair straight into the mixer, with the input levels
// summed from the dry copy) against the separate passes: filter, mixAndScrub, getRMSLevel.
TEST (BlockOps, FilterWithMixerMatchesTheSeparatePasses)
{
    using Type = juce::dsp::StateVariableTPTFilterType;

    for (const auto numSamples : {0, 1, 5, 64, 512})
    {
        for (const auto type : {Type::lowpass, Type::bandpass, Type::highpass})
        {
            for (const auto gain : {0.7f, 1.0e36f})
            {
                const auto dryLeft = awkwardSignal (numSamples, 8), dryRight = awkwardSignal (numSamples, 9);
                const auto driven = awkwardSignal (numSamples, 10);

                juce::dsp::StateVariableTPTFilter<float> separateL, separateR, fusedL, fusedR;

                for (auto* f : {&separateL, &separateR, &fusedL, &fusedR})
                {
                    f->prepare ({48000.0, 512, 1});
                    f->setType (type);
                    f->setCutoffFrequency (3000.0f);
                    f->setResonance (2.5f);
                }

                // The left wet path filters the driven signal and the right filters dryLeft, so
                // the two channels carry different wet input.
                auto plainLeft = driven, plainRight = dryLeft;
                for (size_t i = 0; i < (size_t) numSamples; ++i)
                {
                    plainLeft[i] = separateL.processSample (0, plainLeft[i]);
                    plainRight[i] = separateR.processSample (0, plainRight[i]);
                }
                // The expected flag is raised if either channel held a non-finite result.
                auto expectedFound =
                    nebrisk::blockops::mixAndScrub (plainLeft.data(), dryLeft.data(), numSamples, 0.6f, gain);
                expectedFound |=
                    nebrisk::blockops::mixAndScrub (plainRight.data(), dryRight.data(), numSamples, 0.6f, gain);

                juce::AudioBuffer<float> dry (2, std::max (1, numSamples));
                for (int i = 0; i < numSamples; ++i)
                {
                    dry.setSample (0, i, dryLeft[(size_t) i]);
                    dry.setSample (1, i, dryRight[(size_t) i]);
                }

                auto left = driven, right = dryLeft;
                // The mixer writes each result into left and right at the given index, blending
                // with the dry copies at mix 0.6 and the given gain.
                nebrisk::blockops::StereoMixer mixer (left.data(), right.data(), dryLeft.data(), dryRight.data(), 0.6f,
                                                      gain);
                // Both filter calls read left[i] and right[i] before the mixer call writes them,
                // because arguments are evaluated first.
                for (int i = 0; i < numSamples; ++i)
                    mixer (i, fusedL.processSample (0, left[(size_t) i]), fusedR.processSample (0, right[(size_t) i]));

                // The input levels come from the dry copies the mixer was given and must equal
                // getRMSLevel over the same samples.
                const auto levels = mixer.inputLevels (numSamples);
                EXPECT_EQ (bitsOf (levels.left), bitsOf (dry.getRMSLevel (0, 0, numSamples)));
                EXPECT_EQ (bitsOf (levels.right), bitsOf (dry.getRMSLevel (1, 0, numSamples)));
                ASSERT_EQ (mixer.foundNonFinite(), expectedFound) << "gain " << gain << " samples " << numSamples;

                // A block with a non-finite result is silenced whole, so only clean blocks
                // carry samples to compare.
                if (!expectedFound)
                    for (size_t i = 0; i < (size_t) numSamples; ++i)
                    {
                        ASSERT_EQ (bitsOf (left[i]), bitsOf (plainLeft[i])) << i;
                        ASSERT_EQ (bitsOf (right[i]), bitsOf (plainRight[i])) << i;
                    }
            }
        }
    }
}

//==============================================================================
namespace
{
// Adds the MIDI buffer that processBlock needs; the processor and prepare come from
// ProcessorFixture.
struct ChainFixture : ProcessorFixture
{
    juce::MidiBuffer midi;

    /** Processes a whole signal in blocks of blockSize and returns the output. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize)
    {
        // The input is copied once and processed in place.
        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto n = std::min (blockSize, output.getNumSamples() - start);
            // A view over output's own channels from start for n samples, so processBlock writes
            // straight into output; the final block may be shorter than blockSize.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
            processor->processBlock (block, midi);
        }

        return output;
    }
};

// The sine is always computed for 48 kHz, whatever rate the processor is prepared at.
juce::AudioBuffer<float> sineInput (int channels, int samples, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    fillSine (buffer, frequency, 48000.0, amplitude);
    return buffer;
}
} // namespace

// Even at full drive, mix 0 must give the input scaled by the output gain alone, with no delay
// added.
TEST_F (ChainFixture, MixZeroIsTheDryInputTimesTheOutputGain)
{
    prepare (48000.0, 256);
    setPlain (*processor, "mix", 0.0f);
    setPlain (*processor, "output", -6.0f);
    setPlain (*processor, "drive", 100.0f);

    const auto input = sineInput (2, 2048, 440.0, 0.5f);
    const auto output = render (input, 256);
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_FLOAT_EQ (output.getSample (ch, i), input.getSample (ch, i) * gain) << "ch " << ch << " i " << i;
}

TEST_F (ChainFixture, MixBlendsTheWetAndDryPaths)
{
    const auto input = sineInput (2, 4096, 300.0, 0.5f);

    // A new processor for each mix value keeps the three renders from sharing state.
    auto renderWithMix = [&] (float mix)
    {
        processor = std::make_unique<RavokDistortionProcessor>();
        prepare (48000.0, 512);
        setPlain (*processor, "drive", 0.0f);
        setPlain (*processor, "mix", mix);
        return render (input, 512);
    };

    const auto dry = renderWithMix (0.0f);
    const auto wet = renderWithMix (100.0f);
    const auto half = renderWithMix (50.0f);

    float maxDifferenceWetDry = 0.0f;

    for (int i = 0; i < 4096; ++i)
    {
        // At mix 50 the output must be the equal-weight average of the mix 0 and mix 100 renders,
        // sample by sample.
        const auto expected = 0.5f * wet.getSample (0, i) + 0.5f * dry.getSample (0, i);
        ASSERT_NEAR (half.getSample (0, i), expected, 1.0e-6f) << "sample " << i;
        maxDifferenceWetDry = std::max (maxDifferenceWetDry, std::abs (wet.getSample (0, i) - dry.getSample (0, i)));
    }

    // The wet path lags by the oversampler's latency; the dry copy is not delayed.
    EXPECT_GT (maxDifferenceWetDry, 0.01f);
    // Matching RMS over the same samples shows that the wet path, although shifted in time, keeps
    // the level at drive 0.
    EXPECT_NEAR (rms (wet, 0, 2048), rms (dry, 0, 2048), 0.01f) << "drive 0 leaves the level alone";
}

// type is the filterType parameter's plain value; the bounds apply to the output RMS relative to
// the input RMS.
struct FilterCase
{
    const char* name;
    float type;
    float minRms;
    float maxRms;
};

class FilterTypeTest : public ::testing::TestWithParam<FilterCase>
{
};

// A 10 kHz tone against a 500 Hz cutoff: only the high-pass lets it through whole; the
// band-pass lets a little through; the low-pass almost nothing.
TEST_P (FilterTypeTest, TypeSelectsTheResponse)
{
    const auto& c = GetParam();
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->prepareToPlay (48000.0, 512);
    setPlain (*processor, "drive", 0.0f);
    setPlain (*processor, "filterCutoff", 500.0f);
    setPlain (*processor, "filterType", c.type);

    auto buffer = sineInput (2, 8192, 10000.0, 0.5f);
    juce::MidiBuffer midi;

    for (int start = 0; start < 8192; start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
        processor->processBlock (block, midi);
    }

    // Divided by 0.5 / sqrt(2), the RMS of the 0.5 sine, so a level of 1 means the tone passes
    // unchanged.
    const auto level = rms (buffer, 0, 4096, 4096) / (0.5f / std::sqrt (2.0f));
    EXPECT_GT (level, c.minRms) << c.name;
    EXPECT_LT (level, c.maxRms) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Filter, FilterTypeTest,
                          ::testing::Values (FilterCase{"lowpass", 0.0f, 0.0f, 0.01f},
                                             FilterCase{"highpass", 1.0f, 0.9f, 1.1f},
                                             FilterCase{"bandpass", 2.0f, 0.02f, 0.2f}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// With one channel the test expects only drive, mix and output gain: the pattern set below must
// change nothing.
TEST_F (ChainFixture, MonoBlockRunsDriveMixAndGainOnly)
{
    prepare (48000.0, 256);
    setPlain (*processor, "mix", 0.0f);
    setPlain (*processor, "output", 6.0f);
    setPlain (*processor, "glitchOn", 1.0f);
    processor->glitchPattern[4][0].store (16); // GATE everywhere: must not touch a mono block

    const auto input = sineInput (1, 1024, 440.0, 0.25f);
    const auto output = render (input, 256);
    const auto gain = juce::Decibels::decibelsToGain (6.0f);

    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), input.getSample (0, i) * gain);

    ProcessorProbe probe{*processor};
    // The capture position moves on by the 1024 samples processed even though nothing is written
    // into the ring.
    EXPECT_EQ (probe.captureWritePos(), 1024) << "the ring position advances without capturing";
    EXPECT_EQ (probe.capture (0, 10), 0.0f);
    EXPECT_EQ (processor->inputLevelL.load(), 0.0f);
    EXPECT_EQ (processor->activeGlitches.load(), 0);
}

// Some hosts hand a block longer than announced: it must be processed in pieces, with the
// same result as the same audio in blocks of the announced size.
TEST_F (ChainFixture, OversizedBlockEqualsThePreparedPieces)
{
    // Prepared for 256 samples, then fed one 1000-sample block; the result must equal four blocks
    // of 256, 256, 256 and 232 samples to the last bit.
    const auto input = sineInput (2, 1000, 220.0, 0.8f);

    auto run = [&] (int blockSize)
    {
        processor = std::make_unique<RavokDistortionProcessor>();
        prepare (48000.0, 256);
        setPlain (*processor, "drive", 80.0f);
        setPlain (*processor, "mix", 70.0f);
        return render (input, blockSize);
    };

    const auto pieces = run (256);
    const auto whole = run (1000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i)) << "ch " << ch << " i " << i;
}

// At 22.05 kHz the top of the cutoff range lies above Nyquist; the filter must stay stable.
TEST_F (ChainFixture, CutoffAboveNyquistStaysStable)
{
    // At 22.05 kHz Nyquist is 11025 Hz, well below the 20 kHz cutoff; high resonance on noise
    // makes instability show quickly for each filter type.
    for (const auto type : {0.0f, 1.0f, 2.0f})
    {
        processor = std::make_unique<RavokDistortionProcessor>();
        prepare (22050.0, 512);
        setPlain (*processor, "drive", 0.0f);
        setPlain (*processor, "filterCutoff", 20000.0f);
        setPlain (*processor, "filterReso", 10.0f);
        setPlain (*processor, "filterType", type);

        juce::Random random (7);
        juce::AudioBuffer<float> input (2, 22050 * 2);
        fillNoise (input, random, 0.5f);
        const auto output = render (input, 512);

        ASSERT_TRUE (allFinite (output)) << "type " << type;
        // Beyond being finite, a peak below 50 from 0.5-amplitude noise rules out a filter that
        // grows without bound.
        EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 50.0f) << "type " << type;
    }
}

// An empty block must leave the meter and the capture position where prepare left them.
TEST_F (ChainFixture, ZeroLengthBlockIsHarmless)
{
    prepare (48000.0, 256);
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->inputLevelL.load(), 0.0f);
    EXPECT_EQ (ProcessorProbe{*processor}.captureWritePos(), 0);
}

// Release and a new prepare at another rate and block size must not reset the parameters or the
// pattern; the probe shows the new rate taken up.
TEST_F (ChainFixture, ReleaseAndPrepareAgainKeepParametersAndPattern)
{
    prepare (48000.0, 256);
    setPlain (*processor, "drive", 12.3f);
    processor->glitchPattern[1][4].store (3);

    processor->releaseResources();
    processor->prepareToPlay (96000.0, 128);

    EXPECT_NEAR (plainValue (*processor, "drive"), 12.3f, 1.0e-4f);
    EXPECT_EQ (processor->glitchPattern[1][4].load(), 3);
    EXPECT_DOUBLE_EQ (ProcessorProbe{*processor}.sampleRate(), 96000.0);
}

struct PoisonCase
{
    const char* name;
    float value;
};

class PoisonedBlockTest : public ::testing::TestWithParam<PoisonCase>
{
};

// One bad sample from a host must not poison the filters, the oversampler or the capture
// ring: every later block of finite input gives finite output.
TEST_P (PoisonedBlockTest, OutputIsFiniteAgainAfterABadBlock)
{
    const auto& c = GetParam();

    // Each of the four mode values, with full drive, a wet mix and glitches on in every pattern
    // row, so all paths see the bad samples.
    for (int mode = 0; mode < 4; ++mode)
    {
        auto processor = std::make_unique<RavokDistortionProcessor>();
        processor->setRandomSeed (5);
        processor->prepareToPlay (48000.0, 512);
        setPlain (*processor, "mode", (float) mode);
        setPlain (*processor, "drive", 100.0f);
        setPlain (*processor, "mix", 60.0f);
        setPlain (*processor, "glitchOn", 1.0f);
        for (int row = 0; row < 5; ++row)
            processor->glitchPattern[row][0].store (16);

        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Only the first block is poisoned: one sample on the left at 100, one on the right at
        // 300.
        fillNoise (buffer, random, 0.5f);
        buffer.setSample (0, 100, c.value);
        buffer.setSample (1, 300, c.value);
        processor->processBlock (buffer, midi);

        // 400 blocks of 512 samples is 204,800 samples, about 4.3 seconds at 48 kHz.
        for (int block = 0; block < 400; ++block) // a few seconds, past the ring's length
        {
            fillNoise (buffer, random, 0.5f);
            processor->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << c.name << " mode " << mode << " block " << block;
        }

        // A finite output that stayed silent would also pass the loop; a positive RMS in the last
        // block shows the sound returns.
        EXPECT_GT (buffer.getRMSLevel (0, 0, 512), 0.0f) << c.name << " mode " << mode << ": the sound comes back";
    }
}

INSTANTIATE_TEST_SUITE_P (Robustness, PoisonedBlockTest,
                          ::testing::Values (PoisonCase{"nan", std::numeric_limits<float>::quiet_NaN()},
                                             PoisonCase{"infinity", std::numeric_limits<float>::infinity()},
                                             PoisonCase{"minus_infinity", -std::numeric_limits<float>::infinity()},
                                             PoisonCase{"huge", 3.0e38f}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
