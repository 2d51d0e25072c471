#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The position our LV2 play head gives the processor for every piece of a run.

    A host sends a time:Position message only in some runs, and a quarter-note position only
    when the message holds time:beat. LV2 hosts differ: Ardour sends a message every cycle while
    rolling (bar and beat-in-bar, never time:beat), jalv sends one only when the transport
    starts, stops, relocates or changes tempo, Carla sends one every cycle with time:beat as the
    whole beat within the bar (read as the quarter-note position, as JUCE's LV2 client read it),
    and a host without a transport sends none. This keeps the last message and carries it
    forward, so every piece gets a position:

    - rolling: the quarter-note position is the host's time:beat when it sent a song position;
      otherwise, while the host's sample time runs on from the last block, the carried position
      advanced at the last tempo; after a start or relocate, the host's sample time at its tempo.
      Between messages the position advances by the block's length at the last tempo. A whole
      beat below one bar's worth, sent with the bar, the time signature and the sample time, is
      read as Carla's beat within the bar and left aside.
    - any sample time, INT64_MAX or negative included: the arithmetic saturates, never overflows.
    - before any message, and once the host says it stopped: a stopped position that carries the
      last tempo the host sent, so the clock counts on its own at that tempo.

    Real-time safe: no allocation, no lock. */
namespace nebrisk::lv2
{
class Lv2PositionAdapter
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    /** Forgets the host's transport; call when processing is (re)prepared. */
    void reset (double sampleRate) noexcept;

    /** The position for the next numSamples: fromHost is the host's message when one arrived
        since the last call. A run the processor does not see (bypassed, no frames) is passed
        too, so that its message is taken and the transport moves on by its length. */
    PositionInfo next (const juce::Optional<PositionInfo>& fromHost, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    juce::Optional<double> bpm;
    juce::Optional<juce::AudioPlayHead::TimeSignature> timeSignature;
    bool rolling = false;
    juce::Optional<juce::int64> frame; // the host's sample time at the coming block, while rolling

    // While rolling the position is computed afresh from where it was last placed, never summed
    // block by block, so a run from the host's sample time lands exactly where the host's own
    // sample time would put it.
    double anchorPpq = 0.0;
    juce::int64 anchorSamples = 0; // the host's sample time at the anchor, or 0
    juce::int64 elapsed = 0;       // samples since the anchor
    double runTempo = 120.0;

    double tempoOrDefault() const noexcept;
    double currentPpq() const noexcept;
    void anchorAt (double ppq, juce::int64 samples) noexcept;
    void take (const PositionInfo& message) noexcept;
};
} // namespace nebrisk::lv2
