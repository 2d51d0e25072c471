#include "host/Lv2PositionAdapter.h"

#include <cmath>

namespace nebrisk::host
{
namespace
{
constexpr double defaultBpm = 120.0;

bool isUsableTempo (double bpm) noexcept
{
    return bpm > 0.0 && std::isfinite (bpm);
}
} // namespace

void Lv2PositionAdapter::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    bpm = juce::nullopt;
    timeSignature = juce::nullopt;
    rolling = false;
    ppq = 0.0;
    frame = juce::nullopt;
}

double Lv2PositionAdapter::tempoOrDefault() const noexcept
{
    return bpm.hasValue() ? *bpm : defaultBpm;
}

void Lv2PositionAdapter::take (const PositionInfo& message) noexcept
{
    if (const auto tempo = message.getBpm(); tempo.hasValue() && isUsableTempo (*tempo))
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

    if (beat.hasValue() && std::isfinite (*beat))
    {
        ppq = *beat;
    }
    else if (rolling && hostFrame.hasValue() && frame.hasValue() && *hostFrame == *frame)
    {
        // The transport ran on without a jump: the carried position keeps what tempo changes
        // the host reported on the way, which its sample time alone does not.
    }
    else if (hostFrame.hasValue())
    {
        // A start or a relocate: the host's sample time at its tempo.
        ppq = (double) *hostFrame * tempoOrDefault() / (60.0 * sampleRate);
    }
    else if (!rolling)
    {
        // Playing, but with nothing to place it by: the clock keeps counting on its own.
        return;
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
    position.setPpqPosition (ppq);
    position.setTimeInSamples (frame);

    ppq += (double) numSamples * tempoOrDefault() / (60.0 * sampleRate);

    if (frame.hasValue())
        frame = *frame + numSamples;

    return position;
}
} // namespace nebrisk::host
