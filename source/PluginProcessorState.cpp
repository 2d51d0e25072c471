#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier glitchGridType ("GlitchGrid");
const juce::Identifier paramType ("PARAM");
const juce::Identifier paramIdKey ("id");
const juce::Identifier paramValueKey ("value");

/** Bounds on what a restored state may hold. A block we write holds 11 elements and 25 '='
    characters. JUCE's XML parser, the tree conversion and the XML destructor recurse once per
    nesting level, and every level needs an opening '<' of its own; its string pool and its XML
    writer take time that grows with the square of the attribute count, and every attribute
    needs an '='. Both are counted in the text before parsing, and again on the tree about to
    be restored, as it will be written, so that whatever we write we read back. */
constexpr int maxStateElements = 512;
constexpr int maxStateEquals = 2048;

juce::String rowKey (int row)
{
    return "row" + juce::String (row);
}

/** Step encoding of a row: one character per step, the cell's value as a lowercase hex digit.
    A block of 16 steps (a whole row) has no hex digit, so it is written as 'g', the digit after
    f. A reader that takes every other character as 0 reads rows made only of 0 to f exactly as
    before, and we read 'g' (or 'G') back as 16. Cells leave and enter as 0 to 16. */
char cellToDigit (int value)
{
    static const char digits[] = "0123456789abcdefg";
    return digits[juce::jlimit (0, 16, value)];
}

int digitToCell (juce::juce_wchar c)
{
    if (c == 'g' || c == 'G')
        return 16;

    const auto value = juce::CharacterFunctions::getHexDigitValue (c);
    return value < 0 ? 0 : value;
}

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
    either runs past the end of the text. So every lead byte must be followed by its continuation
    bytes (lone continuation bytes, which JUCE steps over singly, are let through), and the text
    must not end inside a hex escape. Whatever JUCE writes passes, even characters beyond Unicode. */
bool isSafelyEncoded (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0xc0)
            continue;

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
    // (a stray continuation byte reads as an ASCII digit) hides a digit from the scan below.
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

/** The value of a parameter's element, made ready for JUCE: absent or not a number reads as the
    default (JUCE would take the default for an absent value, and a NaN as it is), any other
    value is clamped to the range, so no parameter ends up NaN or is handed a number beyond a
    float's reach. */
void prepareParamValue (juce::ValueTree& element, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = element.hasProperty (paramValueKey) ? readNumber (element.getProperty (paramValueKey))
                                                           : std::numeric_limits<double>::quiet_NaN();
    const auto ready = std::isnan (value)
                           ? parameter.convertFrom0to1 (parameter.getDefaultValue())
                           : juce::jlimit (range.start, range.end, (float) juce::jlimit (-1.0e30, 1.0e30, value));

    element.setProperty (paramValueKey, ready, nullptr);
}
} // namespace

void RavokDistortionProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    juce::ValueTree grid (glitchGridType);

    for (int row = 0; row < numGlitchRows; ++row)
    {
        juce::String text;

        for (int step = 0; step < numSteps; ++step)
            text += juce::String::charToString ((juce::juce_wchar) cellToDigit (glitchPattern[row][step].load()));

        grid.setProperty (rowKey (row), text, nullptr);
    }

    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (glitchGridType))
            state.removeChild (i, nullptr);

    state.appendChild (grid, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void RavokDistortionProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (!isParsableBlock (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    const auto treeType = parameters.state.getType();

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (treeType.toString()))
        return;

    if (!hasPlausibleBinaryAttributes (*xml))
        return;

    // The root is accepted in any letter case but always written back as the tree's type.
    xml->setTagName (treeType);

    auto restored = juce::ValueTree::fromXml (*xml);
    juce::StringArray idsPresent;
    std::vector<juce::ValueTree> pending{restored};

    while (!pending.empty())
    {
        auto element = pending.back();
        pending.pop_back();
        removeDuplicateProperties (element);

        for (const auto& child : element)
            pending.push_back (child);
    }

    for (auto element : restored)
    {
        if (!element.hasType (paramType))
            continue;

        const auto id = element.getProperty (paramIdKey).toString();

        if (auto* parameter = parameters.getParameter (id))
        {
            prepareParamValue (element, *parameter);
            idsPresent.addIfNotAlreadyThere (id);
        }
    }

    // JUCE gives a parameter the block lacks a new element, but without a value, so the
    // parameter would fall back to its default; it keeps its value instead. The new elements
    // follow at the end in ID order, where JUCE would put them.
    juce::StringArray idsMissing;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!idsPresent.contains (ranged->getParameterID()))
                idsMissing.add (ranged->getParameterID());

    idsMissing.sort (false);

    for (const auto& id : idsMissing)
    {
        juce::ValueTree element (paramType);
        element.setProperty (paramIdKey, id, nullptr);
        element.setProperty (paramValueKey, parameters.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (element, nullptr);
    }

    if (!fitsStateBounds (restored))
        return;

    // JUCE connects a parameter to any child whose id names it, whatever the child's type. Only
    // PARAM elements are meant, so other children carrying such an id are taken out while the tree
    // is handed over, then put back in place (JUCE ignores children added later unless PARAM).
    std::vector<std::pair<int, juce::ValueTree>> setAside;

    for (int i = restored.getNumChildren(); --i >= 0;)
    {
        const auto child = restored.getChild (i);

        if (!child.hasType (paramType) &&
            parameters.getParameter (child.getProperty (paramIdKey).toString()) != nullptr)
        {
            setAside.emplace_back (i, child);
            restored.removeChild (i, nullptr);
        }
    }

    parameters.replaceState (restored);

    for (auto it = setAside.rbegin(); it != setAside.rend(); ++it)
        restored.addChild (it->second, it->first, nullptr);

    // JUCE leaves an element's value text alone when the parameter already held that value
    // (after snapping and clamping), so every element is set to what its parameter now holds.
    for (auto element : restored)
        if (element.hasType (paramType))
            if (auto* value = parameters.getRawParameterValue (element.getProperty (paramIdKey).toString()))
                element.setProperty (paramValueKey, value->load(), nullptr);

    const auto grid = restored.getChildWithName (glitchGridType);

    if (!grid.isValid())
        return;

    for (int row = 0; row < numGlitchRows; ++row)
    {
        const auto text = grid.getProperty (rowKey (row)).toString();
        auto character = text.getCharPointer();

        for (int step = 0; step < numSteps && !character.isEmpty(); ++step)
            glitchPattern[row][step].store (digitToCell (character.getAndAdvance()));
    }
}
