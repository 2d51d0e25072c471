#include "Lv2PositionAdapter.h"
#include "dsp/StepClock.h"

#include <cmath>
#include <limits>

namespace nebrisk::lv2
{
namespace
{
constexpr double defaultBpm = 120.0;

/** a + b, held at the int64 limits instead of overflowing: a host's sample time may start
    anywhere, INT64_MAX included. */
juce::int64 saturatingAdd (juce::int64 a, juce::int64 b) noexcept
{
    juce::int64 sum;

    if (!__builtin_add_overflow (a, b, &sum))
        return sum;

    return b > 0 ? std::numeric_limits<juce::int64>::max() : std::numeric_limits<juce::int64>::min();
}

/** Carla sends time:beat as the whole beat within the bar (its bar-beat-tick beat minus one),
    with the bar, the time signature and the sample time: a song position cannot be told apart
    from that only in the song's first bar or two, where the sample time at the tempo puts it in
    the same place unless the tempo has changed already. */
bool isBeatWithinTheBar (const juce::AudioPlayHead::PositionInfo& message, double beat) noexcept
{
    const auto signature = message.getTimeSignature();

    return message.getBarCount().hasValue() && signature.hasValue() && message.getTimeInSamples().hasValue() &&
           beat >= 0.0 && beat < (double) signature->numerator && beat == std::floor (beat);
}
} // namespace

void Lv2PositionAdapter::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    bpm = juce::nullopt;
    timeSignature = juce::nullopt;
    rolling = false;
    frame = juce::nullopt;
    anchorAt (0.0, 0);
}

double Lv2PositionAdapter::tempoOrDefault() const noexcept
{
    return bpm.hasValue() ? *bpm : defaultBpm;
}

double Lv2PositionAdapter::currentPpq() const noexcept
{
    // Summed as doubles: exact, as the integer sum was, for any sample time below 2^53, and no
    // overflow beyond.
    return anchorPpq + ((double) anchorSamples + (double) elapsed) * runTempo / (60.0 * sampleRate);
}

void Lv2PositionAdapter::anchorAt (double ppq, juce::int64 samples) noexcept
{
    anchorPpq = ppq;
    anchorSamples = samples;
    elapsed = 0;
    runTempo = tempoOrDefault();
}

void Lv2PositionAdapter::take (const PositionInfo& message) noexcept
{
    if (const auto tempo = message.getBpm(); tempo.hasValue() && stepclock::isUsableTempo (*tempo))
        bpm = *tempo;

    if (const auto signature = message.getTimeSignature(); signature.hasValue())
        timeSignature = signature;

    if (!message.getIsPlaying())
    {
        rolling = false;
        frame = juce::nullopt;
        return;
    }

    const auto hostFrame = message.getTimeInSamples();
    auto beat = message.getPpqPosition();

    if (beat.hasValue() && (!std::isfinite (*beat) || isBeatWithinTheBar (message, *beat)))
        beat = juce::nullopt;

    const auto runsOn = rolling && hostFrame.hasValue() && frame.hasValue() && *hostFrame == *frame;

    if (beat.hasValue())
    {
        anchorAt (*beat, 0);
    }
    else if (hostFrame.hasValue() && !runsOn)
    {
        // A start or a relocate: the host's sample time at its tempo.
        anchorAt (0.0, *hostFrame);
    }
    else if (!rolling)
    {
        // Playing, but with nothing to place it by: the clock keeps counting on its own.
        return;
    }
    else if (tempoOrDefault() != runTempo)
    {
        // The transport runs on at a new tempo: its sample time alone would misplace it.
        anchorAt (currentPpq(), 0);
    }

    rolling = true;
    frame = hostFrame;
}

Lv2PositionAdapter::PositionInfo Lv2PositionAdapter::next (const juce::Optional<PositionInfo>& fromHost,
                                                           int numSamples) noexcept
{
    if (fromHost.hasValue())
        take (*fromHost);

    PositionInfo position;
    position.setBpm (bpm);
    position.setTimeSignature (timeSignature);

    if (!rolling)
        return position;

    position.setIsPlaying (true);
    position.setPpqPosition (currentPpq());
    position.setTimeInSamples (frame);

    elapsed = saturatingAdd (elapsed, numSamples);

    if (frame.hasValue())
        frame = saturatingAdd (*frame, numSamples);

    return position;
}
} // namespace nebrisk::lv2
