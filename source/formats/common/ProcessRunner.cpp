/*
 * Prepares a two-channel scratch buffer and a MIDI buffer once. On each host call it either copies
 * the input through (bypass), or splits the run into pieces no longer than the prepared length.
 * Each piece is copied into the scratch buffer, processed only if the callback lock is free and
 * the processor is not suspended, and copied out.
 */
#include "ProcessRunner.h"

#include <algorithm>
#include <cstring>

namespace nebrisk::formats
{
ProcessRunner::ProcessRunner (juce::AudioProcessor& p)
    : processor (p)
{
}

void ProcessRunner::prepare (double sampleRate, int maxBlockLength)
{
    // At least 1, so each pass of the loop in `process` moves the offset on.
    maxLength = std::max (1, maxBlockLength);
    channels = channelsOf (processor);
    // Always `maxChannels` wide, so a mono layout uses the first channel of the same buffer.
    scratch.setSize (maxChannels, maxLength);
    scratch.clear();
    midi.ensureSize (256);
    processor.setRateAndBufferSizeDetails (sampleRate, maxLength);
    processor.prepareToPlay (sampleRate, maxLength);
}

void ProcessRunner::process (const float* const* inputs, float* const* outputs, int numSamples, bool bypassed) noexcept
{
    if (bypassed)
    {
        for (int ch = 0; ch < channels; ++ch)
            if (auto* out = outputs[ch])
            {
                // `memmove` because a host may pass overlapping buffers; equal pointers need no
                // copy at all.
                if (inputs[ch] == nullptr)
                    std::fill (out, out + numSamples, 0.0f);
                else if (inputs[ch] != out)
                    std::memmove (out, inputs[ch], sizeof (float) * (size_t) numSamples);
            }

        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        // Example: 1000 samples with a prepared length of 256 run as pieces of 256, 256, 256 and
        // 232.
        const auto length = std::min (maxLength, numSamples - offset);

        if (beforePiece != nullptr)
            beforePiece (beforePieceContext, length);

        runPiece (inputs, outputs, offset, length);
        offset += length;
    }
}

void ProcessRunner::runPiece (const float* const* inputs, float* const* outputs, int offset, int length) noexcept
{
    // Before any `prepare` the scratch buffer has no samples, so nothing is copied into it.
    if (maxLength <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* dest = scratch.getWritePointer (ch);

        if (inputs[ch] != nullptr)
            std::copy (inputs[ch] + offset, inputs[ch] + offset + length, dest);
        else
            std::fill (dest, dest + length, 0.0f);
    }

    // Refers to the scratch buffer's channels: no allocation for two channels.
    juce::AudioBuffer<float> piece (scratch.getArrayOfWritePointers(), channels, length);
    // Stays false when the lock is busy or the processor is suspended; the copy-out below then
    // writes zeros.
    auto ran = false;

    {
        const juce::ScopedTryLock lock (processor.getCallbackLock());

        if (lock.isLocked() && !processor.isSuspended())
        {
            midi.clear();
            processor.processBlock (piece, midi);
            ran = true;
        }
    }

    // Only the channels of the current layout are written; a null output pointer is skipped.
    for (int ch = 0; ch < channels; ++ch)
        if (auto* out = outputs[ch])
        {
            if (ran)
                std::copy (piece.getReadPointer (ch), piece.getReadPointer (ch) + length, out + offset);
            else
                std::fill (out + offset, out + offset + length, 0.0f);
        }
}
} // namespace nebrisk::formats
