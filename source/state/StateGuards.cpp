#include "StateGuards.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nebrisk::stateguards
{
namespace
{
bool startsWithIgnoreCase (const char* text, size_t length, const char* prefix)
{
    const auto prefixLength = std::strlen (prefix);

    if (length < prefixLength)
        return false;

    for (size_t i = 0; i < prefixLength; ++i)
        if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i]) !=
            (juce::juce_wchar) prefix[i])
            return false;

    return true;
}

/** JUCE's UTF-8 pointer steps over as many bytes as a lead byte announces without looking at
    them, and its XML parser steps once more after a hex escape that the end of the text cuts off:
    either runs past the end of the text. Stepping back, the pointer passes up to four continuation
    bytes whatever stands before them, so in a quoted value a stray one sends the parser back to
    the quote or to an entity it then reads again, for ever. So every lead byte must be followed
    by its continuation bytes, no continuation byte may stand without its lead, and the text must
    not end inside a hex escape. Whatever JUCE writes passes, even characters beyond Unicode. */
bool isSafelyEncoded (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < length; ++i)
    {
        if ((bytes[i] & 0x80) == 0)
            continue;

        if ((bytes[i] & 0xc0) == 0x80)
            return false;

        const size_t extra = (bytes[i] & 0x20) == 0 ? 1 : ((bytes[i] & 0x10) == 0 ? 2 : 3);

        if (i + extra >= length)
            return false;

        for (size_t j = 1; j <= extra; ++j)
            if ((bytes[i + j] & 0xc0) != 0x80)
                return false;

        i += extra;
    }

    size_t hexDigits = 0;

    while (hexDigits < length && hexDigits <= 8 &&
           juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) bytes[length - 1 - hexDigits]) >= 0)
        ++hexDigits;

    return hexDigits > 8 || length < hexDigits + 3 || bytes[length - hexDigits - 3] != '&' ||
           bytes[length - hexDigits - 2] != '#' || (bytes[length - hexDigits - 1] | 0x20) != 'x';
}

/** Cheap checks on the XML text before JUCE parses it. A document type declaration is refused:
    JUCE expands its entities recursively and without bound. So is a processing instruction after
    the XML declaration. Element openings ('<' not followed by '/', '!' or '?') and '=' are counted
    wherever they stand, which bounds the nesting depth and the attribute count. */
bool isSafeToParse (const char* text, size_t length)
{
    if (!isSafelyEncoded (text, length))
        return false;

    int openings = 0;
    int equals = 0;
    size_t firstNonSpace = 0;

    while (firstNonSpace < length && juce::CharacterFunctions::isWhitespace (text[firstNonSpace]))
        ++firstNonSpace;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '=' && ++equals > maxStateEquals)
            return false;

        if (text[i] != '<')
            continue;

        const auto next = i + 1 < length ? text[i + 1] : '\0';

        if (next == '!' && startsWithIgnoreCase (text + i, length - i, "<!DOCTYPE"))
            return false;

        // Inside an element, JUCE's parser loops for ever on a processing instruction followed
        // by text; the declaration at the start is the only one a state needs.
        if (next == '?' && i != firstNonSpace)
            return false;

        if (next != '/' && next != '!' && next != '?' && ++openings > maxStateElements)
            return false;
    }

    return true;
}
} // namespace

/** The same bounds on the tree about to be restored, counted as getStateInformation will write
    it: the declaration's two '=', every element but the old GlitchGrid ones, and the new grid. */
bool fitsStateBounds (const juce::ValueTree& root)
{
    int elements = 1;
    int equals = 2 + 5;
    std::vector<juce::ValueTree> pending{root};

    while (!pending.empty())
    {
        const auto element = pending.back();
        pending.pop_back();
        ++elements;
        equals += element.getNumProperties();

        for (int i = 0; i < element.getNumProperties(); ++i)
        {
            const auto value = element.getProperty (element.getPropertyName (i)).toString();
            equals += value.length() - value.removeCharacters ("=").length();
        }

        for (const auto& child : element)
            if (!(element == root && child.hasType (glitchGridType)))
                pending.push_back (child);

        if (elements > maxStateElements || equals > maxStateEquals)
            return false;
    }

    return true;
}

/** Whether the text that getXmlFromBinary will parse from this block (the text the length field
    announces, as far as the block reaches and up to its first zero byte) is safe to parse. */
bool isParsableBlock (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return false;

    const auto* text = bytes + headerSize;
    auto textLength = (size_t) juce::jmin (sizeInBytes - headerSize, declaredLength);

    if (const auto* zero = std::memchr (text, 0, textLength))
        textLength = (size_t) (static_cast<const char*> (zero) - text);

    return textLength > 0 && isSafeToParse (text, textLength);
}

/** An attribute named "base64:..." becomes binary data in the tree, and JUCE sizes that data
    from the number before the dot in its value before reading the characters after it; a number
    larger than those characters can fill (or a negative one) would make it allocate without
    bound. Such a value is refused unless the number is plain digits the characters can fill. */
bool hasPlausibleBinaryAttributes (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};

    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            if (!element->getAttributeName (i).startsWith ("base64:"))
                continue;

            const auto& value = element->getAttributeValue (i);
            const auto dot = value.indexOfChar ('.');

            if (dot < 0)
                continue; // read as plain text

            const auto size = value.substring (0, dot);
            const auto characters = (juce::int64) value.length() - dot - 1;

            if (size.isEmpty() || size.length() > 9 || !size.containsOnly ("0123456789") ||
                size.getLargeIntValue() > (characters * 6 + 7) / 8)
                return false;
        }

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return true;
}

/** Reduces properties that an element carries twice (XML allows no duplicate attribute, JUCE's
    parser keeps them) to the first, the one JUCE reads, so that what is written is what was read. */
void removeDuplicateProperties (juce::ValueTree& element)
{
    std::set<const void*> seen; // names are pooled: one pointer per name
    juce::Array<juce::Identifier> duplicated;

    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto name = element.getPropertyName (i);

        if (!seen.insert (name.getCharPointer().getAddress()).second)
            duplicated.addIfNotAlreadyThere (name);
    }

    for (const auto& name : duplicated)
    {
        const auto first = element.getProperty (name);

        while (element.hasProperty (name))
            element.removeProperty (name, nullptr);

        element.setProperty (name, first, nullptr);
    }
}

/** A property read as a number the way JUCE reads it, less JUCE's integer overflow on a long
    exponent: every exponent is cut to five significant digits, beyond which it already means
    infinity or zero. Texts too long to be a number (over 256 bytes) read as not a number. */
double readNumber (const juce::var& value)
{
    if (!value.isString())
        return (double) value;

    if (value.toString().getNumBytesAsUTF8() > 256)
        return std::numeric_limits<double>::quiet_NaN();

    // Re-encoded character by character as JUCE decodes them, so that no byte of an odd encoding
    // (an overlong pair such as C0 B0 reads as an ASCII digit) hides a digit from the scan below.
    juce::String decoded;

    for (auto c = value.toString().getCharPointer(); !c.isEmpty();)
        decoded += juce::String::charToString (c.getAndAdvance());

    const auto text = decoded.toStdString();

    std::string capped;

    for (size_t i = 0; i < text.size();)
    {
        capped += text[i];

        if (text[i++] != 'e' && text[i - 1] != 'E')
            continue;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            capped += text[i++];

        auto digitsEnd = i;

        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
            ++digitsEnd;

        auto firstSignificant = i;

        while (firstSignificant < digitsEnd && text[firstSignificant] == '0')
            ++firstSignificant;

        capped += digitsEnd - firstSignificant > 5 ? std::string ("99999") : text.substr (i, digitsEnd - i);
        i = digitsEnd;
    }

    return juce::String (capped).getDoubleValue();
}
} // namespace nebrisk::stateguards
