#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Which plug-in format hosts this processor, as far as the audio thread's choices go: the one
    place `wrapperType` is read for them. */
namespace nebrisk::host
{
enum class HostFormat
{
    lv2,
    other
};

inline HostFormat hostFormatOf (juce::AudioProcessor::WrapperType wrapperType) noexcept
{
    return wrapperType == juce::AudioProcessor::wrapperType_LV2 ? HostFormat::lv2 : HostFormat::other;
}
} // namespace nebrisk::host
