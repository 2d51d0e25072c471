#pragma once

#include <juce_dsp/juce_dsp.h>

struct ProcessorProbe;

namespace nebrisk::glitch
{
/** The glitch effects on a stereo signal: every sample goes into a capture ring, and the rows
    active in a block (STUTTER, TAPE STOP, CRUSH, REVERSE, GATE, in that order) rework it from
    the ring. Shaped like juce_dsp's processors; the step clock decides what starts and what is
    active, and hands that in. */
class GlitchStage
{
public:
    static constexpr int captureSize = 96000;

    enum Row
    {
        stutterRow = 0,
        tapeStopRow,
        crushRow,
        reverseRow,
        gateRow
    };

    GlitchStage() { random.setSeedRandomly(); }

    void prepare (const juce::dsp::ProcessSpec&);

    /** Empties the ring and starts over at its first slot; an effect's running state is kept
        except the tape stop's speed and the gate's phase. */
    void reset();

    /** Starts an effect: draws its random lengths or depth from the chaos amount (0 to 1; beyond
        it is held to the nearest end, and a value that is not finite reads as 0). */
    void start (int row, float chaos);

    /** Captures the block and applies the rows in `activeRows` (bit r for row r). A bypassed
        context, or a block with fewer than two channels, is only captured; mono advances the
        ring without writing it. What leaves is finite whatever came in: CRUSH's x * 2^bits
        overflows for samples near the float limit, and anything not finite leaves as silence. */
    void process (const juce::dsp::ProcessContextReplacing<float>&, int activeRows, float chaos) noexcept;

    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    friend struct ::ProcessorProbe; // test access to the effects' running state

    void capture (const juce::dsp::AudioBlock<float>&) noexcept;
    static void scrub (const juce::dsp::AudioBlock<float>&) noexcept;

    double sampleRate = 44100.0;
    juce::uint32 maximumBlockSize = 0;

    float captureBuffer[2][captureSize]{};
    int captureWritePos = 0;
    int stutterReadPos = 0;
    int stutterLength = 2000;
    float tapeSpeed = 1.0f;
    float tapePosition = 0.0f;
    float crushBits = 3.0f;
    int reverseReadPos = 0;
    int gateCounter = 0;
    bool gateOpen = true;
    int gatePeriod = 800;
    juce::Random random;
};
} // namespace nebrisk::glitch
