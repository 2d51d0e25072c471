/*
 * Turns a state block into text through JUCE's base-64 encoding and back. The decoder checks the
 * text strictly before it allocates. It reads the decimal byte count and caps it, then requires
 * exactly the number of characters that many bytes need. It ORs each character's six bits into a
 * zeroed block, which replaces the caller's block only once every character has passed.
 */
#include "Lv2StateText.h"

namespace nebrisk::lv2
{
namespace
{
constexpr const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int sixBitsOf (char c) noexcept
{
    for (int i = 0; i < 64; ++i)
        if (alphabet[i] == c)
            return i;

    return -1;
}
} // namespace

juce::String encodeStateText (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

bool decodeStateText (const char* text, size_t length, juce::MemoryBlock& block, juce::String& error)
{
    block.reset();

    if (text == nullptr)
    {
        error = "no text";
        return false;
    }

    // Hosts may count the terminator in `length`, so any trailing NULs are dropped before the size
    // check.
    while (length > 0 && text[length - 1] == '\0')
        --length;

    size_t at = 0;
    size_t count = 0;

    // Up to seven digits: the cap below has seven.
    while (at < length && at < 8 && text[at] >= '0' && text[at] <= '9')
        count = count * 10 + (size_t) (text[at++] - '0');

    if (at == 0 || at >= length || text[at] != '.')
    {
        error = "the text does not begin with a byte count and a '.'";
        return false;
    }

    if (count > maxStateTextBytes)
    {
        error = "the text announces " + juce::String ((juce::int64) count) + " bytes, more than a state may hold";
        return false;
    }

    const auto* data = text + at + 1;
    const auto numChars = length - at - 1;

    // Each character carries six bits, so count bytes need ceil(count * 8 / 6) characters: 1 byte
    // takes (8 + 5) / 6 = 2, and 3 bytes take 29 / 6 = 4.
    if (numChars != (count * 8 + 5) / 6)
    {
        error = "the text holds " + juce::String ((juce::int64) numChars) + " characters where " +
                juce::String ((juce::int64) count) + " bytes take " +
                juce::String ((juce::int64) ((count * 8 + 5) / 6));
        return false;
    }

    juce::MemoryBlock decoded (count, true);
    auto* bytes = static_cast<juce::uint8*> (decoded.getData());

    for (size_t i = 0; i < numChars; ++i)
    {
        const auto bits = sixBitsOf (data[i]);

        if (bits < 0)
        {
            error = "the text holds a character outside JUCE's base-64 alphabet";
            return false;
        }

        // Six bits at bit position i * 6, least significant first, across bytes.
        for (int b = 0; b < 6; ++b)
        {
            const auto bit = i * 6 + (size_t) b;

            // The last character may carry bits past the final byte: for 1 byte, bits 8 to 11 of
            // the second character are dropped.
            if (bit / 8 < count && ((bits >> b) & 1) != 0)
                bytes[bit / 8] = (juce::uint8) (bytes[bit / 8] | (1u << (bit % 8)));
        }
    }

    block = std::move (decoded);
    return true;
}
} // namespace nebrisk::lv2
