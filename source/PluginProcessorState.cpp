#include "PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier glitchGridType ("GlitchGrid");
const juce::Identifier paramType ("PARAM");
const juce::Identifier paramIdKey ("id");
const juce::Identifier paramValueKey ("value");

/** A block we write holds a dozen elements. JUCE's XML parser, the tree conversion and the
    XML destructor recurse once per nesting level, and every level needs its own opening '<',
    so refusing blocks with more openings than this keeps a hostile block off the stack's end. */
constexpr int maxStateElements = 512;

/** JUCE's UTF-8 decoder may read up to three bytes past a multi-byte lead character at the
    end of the text, so the text is parsed from a copy followed by this many zero bytes. */
constexpr int parsePadding = 4;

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

/** Cheap checks on the XML text before JUCE parses it. A document type declaration is refused:
    JUCE expands its entities recursively and without bound. The count of element openings
    ('<' not followed by '/', '!' or '?', wherever it stands) bounds the nesting depth. */
bool isSafeToParse (const char* text, size_t length)
{
    int openings = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;

        const auto next = i + 1 < length ? text[i + 1] : '\0';

        if (next == '!' && startsWithIgnoreCase (text + i, length - i, "<!DOCTYPE"))
            return false;

        if (next != '/' && next != '!' && next != '?' && ++openings > maxStateElements)
            return false;
    }

    return true;
}

/** The part of a state block that getXmlFromBinary will read (header and text up to the first
    zero byte), copied with zero padding after it; empty when the text is unusable or unsafe. */
juce::MemoryBlock copyParsableBlock (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + headerSize;
    auto textLength = (size_t) juce::jmin (sizeInBytes - headerSize, declaredLength);

    if (const auto* zero = std::memchr (text, 0, textLength))
        textLength = (size_t) (static_cast<const char*> (zero) - text);

    if (textLength == 0 || !isSafeToParse (text, textLength))
        return {};

    juce::MemoryBlock copy (headerSize + textLength + parsePadding, true);
    copy.copyFrom (bytes, 0, headerSize + textLength);
    return copy;
}

/** Getting the value of a parameter's element ready for JUCE: a value that is not a number
    reads as absent (JUCE then takes the default), and any other is clamped to the range, so
    no parameter can end up NaN or be handed a number beyond a float's reach. Duplicate id or
    value attributes are reduced to the first, the one JUCE reads, so the element writes back
    what the parameter holds. */
void prepareParamElement (juce::ValueTree& element, const juce::RangedAudioParameter* parameter)
{
    for (const auto& key : {paramIdKey, paramValueKey})
    {
        const auto first = element.getProperty (key);
        int count = 0;

        for (int i = 0; i < element.getNumProperties(); ++i)
            count += element.getPropertyName (i) == key ? 1 : 0;

        if (count > 1)
        {
            while (element.hasProperty (key))
                element.removeProperty (key, nullptr);

            element.setProperty (key, first, nullptr);
        }
    }

    if (parameter == nullptr || !element.hasProperty (paramValueKey))
        return;

    const auto value = (double) element.getProperty (paramValueKey);
    const auto& range = parameter->getNormalisableRange();

    if (std::isnan (value))
        element.removeProperty (paramValueKey, nullptr);
    else
        element.setProperty (paramValueKey,
                             juce::jlimit (range.start, range.end, (float) juce::jlimit (-1.0e30, 1.0e30, value)),
                             nullptr);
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
    const auto block = copyParsableBlock (data, sizeInBytes);

    if (block.isEmpty())
        return;

    const auto xml = getXmlFromBinary (block.getData(), (int) block.getSize() - parsePadding);
    const auto treeType = parameters.state.getType();

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (treeType.toString()))
        return;

    // The root is accepted in any letter case but always written back as the tree's type.
    xml->setTagName (treeType);

    auto restored = juce::ValueTree::fromXml (*xml);
    juce::StringArray idsPresent;

    for (auto element : restored)
    {
        if (element.hasType (paramType))
        {
            const auto id = element.getProperty (paramIdKey).toString();
            prepareParamElement (element, parameters.getParameter (id));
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

    parameters.replaceState (restored);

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
