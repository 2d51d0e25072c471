#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Which plug-in format hosts this processor, as far as the audio thread's choices go.

    JUCE tells the format through `wrapperType`; the CLAP wrapper (clap-juce-extensions) does not
    set it, so a CLAP instance reads Undefined there and is known only by the extension's
    `is_clap`. This is the one place both are read. */
namespace nebrisk::host
{
enum class HostFormat
{
    lv2,
    clap,
    other
};

inline HostFormat hostFormatOf (juce::AudioProcessor::WrapperType wrapperType, bool isClap) noexcept
{
    if (isClap)
        return HostFormat::clap;

    return wrapperType == juce::AudioProcessor::wrapperType_LV2 ? HostFormat::lv2 : HostFormat::other;
}
} // namespace nebrisk::host
