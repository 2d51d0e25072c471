#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Carries parameter values between a format wrapper's host and the processor, in the order of
    the parameter table.

    From the host, on the audio thread: the value goes straight into the parameter and the raw
    value the processor reads, without calling any listener (JUCE's listeners lock, and an
    editor's attachment posts a message), and is marked for the message thread, which tells the
    listeners later (`dispatchHostChanges`). While it does, or while an editor is shown a host's
    value (`showHostValue`), `isFromHost` is true: a wrapper's own listener then knows the change
    came from the host and sends nothing back. */
namespace nebrisk::formats
{
class HostValueBridge
{
public:
    HostValueBridge (juce::AudioProcessor&, juce::AudioProcessorValueTreeState&);

    /** Audio thread: sets parameter `index` to a plain value sanitisePlain has passed. */
    void setFromHost (int index, float plain) noexcept;

    /** Message thread: tells the listeners of the values setFromHost changed since the last call. */
    void dispatchHostChanges();

    /** Message thread: sets a parameter to a host's plain value, listeners included. */
    void showHostValue (int index, float plain);

    /** True while the listeners hear a host's value (from the thread that tells them). */
    bool isFromHost() const noexcept { return fromHost.load (std::memory_order_relaxed); }

    /** The plain value the processor runs with. */
    float plainValue (int index) const noexcept { return raw[(size_t) index]->load(); }

    juce::RangedAudioParameter& parameter (int index) const noexcept { return *parameters[(size_t) index]; }

    /** The table index of the processor's parameter with this index (as a parameter listener is
        told it), or -1 for one not in the table. */
    int indexOfProcessorIndex (int processorIndex) const noexcept;

private:
    std::array<juce::RangedAudioParameter*, params::numParameters> parameters{};
    std::array<std::atomic<float>*, params::numParameters> raw{};
    std::array<std::atomic<bool>, params::numParameters> changedByHost{};
    std::atomic<bool> fromHost{false};
};
} // namespace nebrisk::formats
