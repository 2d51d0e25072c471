#include "PluginProcessor.h"

namespace
{
const juce::Identifier glitchGridType ("GlitchGrid");

juce::String rowKey (int row)
{
    return "row" + juce::String (row);
}

/** One hexadecimal digit per step. A whole-row block (16 steps) is written as 'g', which
    no row made only of 0 to f contains, so such rows read exactly as before. */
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
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));

    const auto grid = parameters.state.getChildWithName (glitchGridType);

    if (!grid.isValid())
        return;

    for (int row = 0; row < numGlitchRows; ++row)
    {
        const auto text = grid.getProperty (rowKey (row)).toString();

        for (int step = 0; step < juce::jmin (numSteps, text.length()); ++step)
            glitchPattern[row][step].store (digitToCell (text[step]));
    }
}
