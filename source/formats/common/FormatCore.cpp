/*
 * Implements each call by forwarding to the processor, its ProcessRunner or its HostValueBridge,
 * with the `active` flag deciding which calls may act. `activate` prepares through the runner and
 * `deactivate` releases the processor. `reset` and `restartPlayback` act only while active, and
 * `setChannels` only while inactive. State moves in and out as raw bytes, and the processor's
 * listener callback turns changes other than parameter changes into `onStateChanged`.
 */
#include "FormatCore.h"

#include <cmath>
#include <limits>

namespace nebrisk::formats
{
FormatCore::FormatCore()
    : processor (std::make_unique<RavokDistortionProcessor>())
{
    // Enabled before anything reads the layout: `numChannels` and the runner's `prepare` take the
    // channel count from the main output bus.
    processor->enableAllBuses();
    bridge = std::make_unique<HostValueBridge> (*processor, processor->parameters);
    runner = std::make_unique<ProcessRunner> (*processor);
    processor->addListener (this);
}

FormatCore::~FormatCore()
{
    {
        // The runner and the bridge refer to the processor and its parameters, so they are freed
        // before it, all under the hold.
        const MessageThreadHold hold;
        processor->removeListener (this);
        processor->setPlayHead (nullptr);

        if (active)
            processor->releaseResources();

        runner.reset();
        bridge.reset();
        processor.reset();
    }

    // The runtime, a member, goes after this body: the last one stops JUCE's thread and waits
    // for it, which it must not do under the hold.
}

bool FormatCore::usableSampleRate (double sampleRate) noexcept
{
    // Example: 44100 passes; 500, 2.0e6, NaN and infinity all fail.
    return std::isfinite (sampleRate) && sampleRate >= 1000.0 && sampleRate <= 1.0e6;
}

void FormatCore::setPlayHead (juce::AudioPlayHead* playHead, void (*beforePiece) (void*, int), void* context) noexcept
{
    processor->setPlayHead (playHead);
    runner->beforePiece = beforePiece;
    runner->beforePieceContext = context;
}

bool FormatCore::activate (double sampleRate, int maxBlockLength)
{
    // A second `activate` while active is refused rather than preparing again; the host must
    // deactivate first.
    if (active || !usableSampleRate (sampleRate) || maxBlockLength < 1)
        return false;

    runner->prepare (sampleRate, maxBlockLength);
    active = true;
    return true;
}

void FormatCore::deactivate()
{
    if (!active)
        return;

    processor->releaseResources();
    active = false;
}

void FormatCore::reset() noexcept
{
    if (active)
        processor->clearSignalState();
}

void FormatCore::restartPlayback() noexcept
{
    if (active)
        processor->restartPlayback();
}

bool FormatCore::setChannels (int channels)
{
    // The runner keeps the channel count it found at `prepare`, so the layout may change only
    // while inactive, before the next `prepare`.
    if (active || (channels != 1 && channels != 2))
        return false;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor->setBusesLayout (layout);
}

juce::MemoryBlock FormatCore::saveState() const
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

bool FormatCore::loadState (const void* data, std::size_t size)
{
    // `restoreState` takes an int size, so a size above the int range is refused rather than cast
    // down to a wrong length.
    if (data == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        return false;

    return processor->restoreState (data, (int) size);
}

void FormatCore::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Parameter changes are ignored here, as in the empty parameter callback; only other state
    // changes reach the front-end.
    if (details.nonParameterStateChanged && onStateChanged)
        onStateChanged();
}
} // namespace nebrisk::formats
