#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Checks that keep a saved-state block from another host, an old project or a hostile file
    away from the corners of JUCE's XML reader: over-reads, endless loops, unbounded recursion
    and allocation, and number texts JUCE cannot read safely. */
namespace nebrisk::stateguards
{
inline const juce::Identifier glitchGridType ("GlitchGrid");

/** Bounds on what a restored state may hold. A block we write holds 11 elements and 25 '='
    characters. JUCE's XML parser, the tree conversion and the XML destructor recurse once per
    nesting level, and every level needs an opening '<' of its own; its string pool and its XML
    writer take time that grows with the square of the attribute count, and every attribute
    needs an '='. Both are counted in the text before parsing, and again on the tree about to
    be restored, as it will be written, so that whatever we write we read back. */
constexpr int maxStateElements = 512;
constexpr int maxStateEquals = 2048;

/** Whether the text that getXmlFromBinary will parse from this block is safe to hand to it. */
bool isParsableBlock (const void* data, int sizeInBytes);

/** Whether every binary ("base64:") attribute holds at least the bytes it announces. */
bool hasPlausibleBinaryAttributes (const juce::XmlElement& root);

/** Whether the tree about to be restored, written as we write it, stays within the bounds. */
bool fitsStateBounds (const juce::ValueTree& root);

/** Keeps only the first of properties that an element carries twice, here and below. */
void removeDuplicateProperties (juce::ValueTree& element);

/** A property read as a number the way JUCE reads it, without its overflow on long exponents. */
double readNumber (const juce::var& value);
} // namespace nebrisk::stateguards
