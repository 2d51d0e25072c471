#include "host/ClapPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// The CLAP build's position: the wrapper's time in samples comes from the host's fixed-point
// seconds (31 fractional bits) by truncation; ours must be the host's exact sample again.
namespace
{
constexpr double secTimeFactor = 2147483648.0; // CLAP_SECTIME_FACTOR

struct HostRounding
{
    const char* name;
    double (*toFixed) (double); // how a host turns seconds into CLAP's fixed point
};

const HostRounding roundings[] = {
    {"Truncating", [] (double x) { return std::trunc (x); }},
    {"Rounding", [] (double x) { return std::round (x); }},
};
} // namespace

TEST (ClapPosition, TimeInSamplesIsTheHostsSampleWhateverTheRateAndRounding)
{
    for (const auto& rounding : roundings)
    {
        for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        {
            // Block starts over the first minutes, some far into an hour-long song.
            for (const juce::int64 sample : {juce::int64 (1), juce::int64 (441), juce::int64 (512), juce::int64 (6000),
                                             juce::int64 (1234567), juce::int64 (172800000), juce::int64 (345600001)})
            {
                const auto fixed = rounding.toFixed ((double) sample / rate * secTimeFactor);
                const auto seconds = fixed / secTimeFactor;

                juce::AudioPlayHead::PositionInfo wrapper;
                wrapper.setTimeInSeconds (seconds);
                wrapper.setTimeInSamples ((std::int64_t) (seconds * rate)); // as the wrapper fills it
                wrapper.setPpqPosition (1.5);
                wrapper.setBpm (137.0);
                wrapper.setIsPlaying (true);

                const auto ours = nebrisk::host::clapPosition (wrapper, rate);

                ASSERT_TRUE (ours.getTimeInSamples().hasValue());
                EXPECT_EQ (*ours.getTimeInSamples(), sample) << rounding.name << " host at " << rate << " Hz";
                EXPECT_EQ (*ours.getPpqPosition(), 1.5);
                EXPECT_EQ (*ours.getBpm(), 137.0);
                EXPECT_TRUE (ours.getIsPlaying());
            }
        }
    }
}

TEST (ClapPosition, WithoutSecondsTheWrappersValuesPass)
{
    juce::AudioPlayHead::PositionInfo wrapper;
    wrapper.setPpqPosition (3.0);
    wrapper.setIsPlaying (true);

    const auto ours = nebrisk::host::clapPosition (wrapper, 48000.0);

    EXPECT_FALSE (ours.getTimeInSamples().hasValue());
    EXPECT_EQ (*ours.getPpqPosition(), 3.0);
}
