#pragma once

#include "Abi.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The play head the CLAP wrapper gives the processor, one piece of a block at a time: the
    host's last transport advanced to the piece's first sample. Time in samples is the host's
    seconds rounded to the nearest sample. Without a transport the answer is a stopped position,
    so the sequencer runs its own clock. Real-time safe. */
namespace nebrisk::clap
{
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    /** The host's transport (or none), valid from sample `at` of the block on. */
    void setTransport (const clap_event_transport* transport, int at) noexcept;

    /** The next piece begins at sample `at` of the block. */
    void moveTo (int at) noexcept { pieceStart = at; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate = 44100.0;
    bool hasTransport = false;
    clap_event_transport last{};
    int reference = 0; // the block sample the transport describes
    int pieceStart = 0;
};
} // namespace nebrisk::clap
