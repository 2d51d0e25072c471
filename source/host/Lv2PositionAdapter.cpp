/*
 * Turns the LV2 host's occasional position messages into a position for every block. take folds a
 * message into the kept tempo, signature and running state, and re-anchors the beat count on a
 * host beat, a jump in sample time or a tempo change. next must be called once per block with its
 * length, since it reports the block's start and then advances elapsed and the expected host
 * frame.
 */
#include "host/Lv2PositionAdapter.h"
#include "dsp/StepClock.h"

#include <cmath>

namespace nebrisk::host
{
namespace
{
constexpr double defaultBpm = 120.0;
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
    // Counts beats since the anchor at runTempo. Anchored at beat 4 with 24000 samples elapsed at
    // 120 bpm and 48 kHz, this gives 4 + 24000 * 120 / 2880000 = 5.
    return anchorPpq + (double) (anchorSamples + elapsed) * runTempo / (60.0 * sampleRate);
}

void Lv2PositionAdapter::anchorAt (double ppq, juce::int64 samples) noexcept
{
    anchorPpq = ppq;
    anchorSamples = samples;
    elapsed = 0;
    // The tempo is frozen per anchor, so a later tempo change moves the count only once take
    // re-anchors.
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
    const auto beat = message.getPpqPosition();
    // This is true when the host's frame is the one next predicted, meaning the transport ran on
    // without a jump.
    const auto runsOn = rolling && hostFrame.hasValue() && frame.hasValue() && *hostFrame == *frame;

    if (beat.hasValue() && std::isfinite (*beat))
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

    elapsed += numSamples;

    if (frame.hasValue())
        frame = *frame + numSamples;

    return position;
}
} // namespace nebrisk::host
