#pragma once

#include <juce_core/juce_core.h>

/** The state block as the LV2 state's text: juce::MemoryBlock::toBase64Encoding, as JUCE's LV2
    client stored it (the byte count in decimal, a '.', then the bits in groups of six, least
    significant first, over the alphabet ".A-Za-z0-9+", without padding), so that sessions and
    presets of either build load in the other.

    The decoder trusts nothing: JUCE's own allocates whatever count the text announces and skips
    characters it does not know. Here the count must be at most maxStateTextBytes and must match
    the characters that follow, and every character must be of the alphabet. */
namespace nebrisk::lv2
{
inline constexpr size_t maxStateTextBytes = 1 << 20;

juce::String encodeStateText (const juce::MemoryBlock&);

/** Decodes `length` bytes of text (a trailing NUL is allowed); on failure returns false, leaves
    `block` empty and says why in `error`. */
bool decodeStateText (const char* text, size_t length, juce::MemoryBlock& block, juce::String& error);
} // namespace nebrisk::lv2
