/*
 * Keeps the host's latest transport and the block sample it describes, and answers position
 * queries by advancing that transport to the current piece.
 */
#include "ClapPlayHead.h"

#include <cmath>

namespace nebrisk::clap
{
void ClapPlayHead::setTransport (const clap_event_transport* transport, int at) noexcept
{
    hasTransport = transport != nullptr;

    if (transport != nullptr)
        last = *transport;

    // A new transport also starts a new piece at the same sample, so its offset begins at zero.
    reference = at;
    pieceStart = at;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    PositionInfo info;

    if (!hasTransport)
        return info;

    const auto playing = (last.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    // A stopped transport does not advance: every piece of the block reports the same position.
    const auto offset = playing ? (double) (pieceStart - reference) : 0.0;
    info.setIsPlaying (playing);

    if ((last.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (last.tempo);

    if ((last.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature{(int) last.tsig_num, (int) last.tsig_denom});

    if ((last.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto seconds = (double) last.song_pos_seconds / (double) CLAP_SECTIME_FACTOR;
        const auto samples = std::llround (seconds * sampleRate) + (juce::int64) offset;
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
    }

    if ((last.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const auto tempo = (last.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 ? last.tempo : 0.0;
        // Beats advance by seconds times tempo over 60. For example, 128 samples at 48000 Hz and
        // 120 BPM add 0.0053 beats; without a tempo they do not advance. Bar start and bar count
        // are not advanced.
        info.setPpqPosition ((double) last.song_pos_beats / (double) CLAP_BEATTIME_FACTOR +
                             offset / sampleRate * tempo / 60.0);
        info.setPpqPositionOfLastBarStart ((double) last.bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (last.bar_number);
    }

    return info;
}
} // namespace nebrisk::clap
