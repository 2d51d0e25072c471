/*
 * Reads one factory preset file, checks it strictly, then proves it through the real processor.
 * readPreset checks the file name and parses the XML with JUCE. It then reruns its own closing-tag
 * check on the raw text and walks the children of <Parameters>: each PARAM goes to readParam,
 * which checks it against a freshly built reference processor, and the one GlitchGrid goes to
 * readGrid and readRow. On success the Preset holds the parsed values, the cells and a copy of
 * <Parameters>. saveThroughProcessor needs that filled Preset: it loads the copy into another
 * fresh processor, compares what was kept, and returns the saved block.
 */
#include "PresetFile.h"
#include "formats/common/DecimalText.h"
#include "params/ParameterTable.h"

#include <cmath>

namespace nebrisk::presets
{
namespace
{
// The grid's size comes from the processor, so the rows and steps checked here are the ones it
// stores.
constexpr int numRows = RavokDistortionProcessor::numGlitchRows;
constexpr int numSteps = RavokDistortionProcessor::numSteps;
using nebrisk::glitch::GlitchPattern;

/** Close enough to count as the same value once stored as a float. */
bool sameValue (double a, double b)
{
    // The tolerance is absolute up to 1 and relative above it. A written 0.1 against the 0.1f it
    // becomes differs by about 1.5e-9 and passes. 20000 against 20000.5 differs by 0.5, which
    // exceeds the allowed 0.02, and fails.
    return std::abs (a - b) <= 1.0e-6 * std::max (1.0, std::abs (b));
}

/** JUCE's XML reader does not compare a closing tag's name with the element it closes, so
    </Parameterz> would pass: each closing tag is matched here (comments, declarations and
    quoted attribute values skipped), after JUCE has parsed the rest. */
juce::String checkClosingTags (const juce::String& text)
{
    // The stack of element names still open, with the innermost last.
    juce::StringArray open;
    auto p = text.getCharPointer();

    while (!p.isEmpty())
    {
        // Text between tags is skipped one character at a time.
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // rest runs from this '<' to the end of the text, so the tag's opening can be tested with
        // startsWith.
        const juce::String rest (p);

        // The "<!--" case must come before "<!", which also matches it. Comments end at "-->",
        // while declarations and processing instructions end at the first '>'. A missing
        // terminator skips the rest of the text.
        if (rest.startsWith ("<!--") || rest.startsWith ("<?") || rest.startsWith ("<!"))
        {
            const auto end = rest.indexOf (rest.startsWith ("<!--") ? "-->" : ">");
            p += end < 0 ? rest.length() : end + 1;
            continue;
        }

        const auto closing = rest.startsWith ("</");
        auto q = p + (closing ? 2 : 1);
        juce::String name;

        // The name stops at whitespace, '>' or '/', so both <a/> and </a > give "a".
        while (!q.isEmpty() && !q.isWhitespace() && *q != '>' && *q != '/')
            name += juce::String::charToString (q.getAndAdvance());

        juce::juce_wchar quote = 0;

        // Scans to the tag's own '>', ignoring any '>' inside a quoted value. A quote closes only
        // on the character that opened it, so value="it's" stays one value.
        while (!q.isEmpty() && (quote != 0 || *q != '>'))
        {
            if (quote == 0 && (*q == '"' || *q == '\''))
                quote = *q;
            else if (*q == quote)
                quote = 0;

            ++q;
        }

        // A tag whose last character before '>' is '/' opens nothing, so it is neither pushed nor
        // expected to close.
        const auto selfClosing = *(q - 1) == '/';

        if (closing)
        {
            // A closing tag must name the innermost open element. A closing tag with nothing open
            // is refused as well.
            if (open.isEmpty() || open[open.size() - 1] != name)
                return "</" + name + "> closes <" + open[open.size() - 1] + ">";

            open.remove (open.size() - 1);
        }
        else if (!selfClosing)
        {
            open.add (name);
        }

        // Resumes at the tag's '>', which the loop then passes as ordinary text.
        p = q;
    }

    return {};
}

// Reports the first attribute not on the list. Attributes that are missing are not checked here.
juce::String checkOnlyAttributes (const juce::XmlElement& element, const juce::StringArray& allowed)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (!allowed.contains (element.getAttributeName (i)))
            return "unexpected attribute " + element.getAttributeName (i) + " on <" + element.getTagName() + ">";

    return {};
}

juce::String readParam (const juce::XmlElement& element, RavokDistortionProcessor& reference, Preset& preset)
{
    // A PARAM may carry only id and value.
    if (auto error = checkOnlyAttributes (element, {"id", "value"}); error.isNotEmpty())
        return error;

    const auto id = element.getStringAttribute ("id");
    // Both are needed: the table for the range and step, and the processor's parameter for how it
    // snaps. An id known to only one of them is refused.
    const auto* info = params::find (id);
    auto* parameter = reference.parameters.getParameter (id);

    if (info == nullptr || parameter == nullptr)
        return "unknown parameter id '" + id + "'";

    // The duplicate test comes before the value is read, so a second PARAM fails even when it
    // repeats the same value.
    if (preset.params.count (id) != 0)
        return "parameter " + id + " appears twice";

    const auto text = element.getStringAttribute ("value");
    const auto parsed = nebrisk::formats::parseDecimal (text);

    // hasAttribute is tested too, so a missing value counts as not a number whatever parseDecimal
    // makes of the empty text.
    if (!element.hasAttribute ("value") || !parsed)
        return "value '" + text + "' for " + id + " is not a number";

    const auto value = *parsed;

    // In float, as the parameter holds it: a written 0.1 is the 0.1f it becomes.
    if ((float) value < info->minimum || (float) value > info->maximum)
        return "value " + text + " for " + id + " is out of range (" + juce::String (info->minimum) + " to " +
               juce::String (info->maximum) + ")";

    // What the processor keeps: a choice's range snaps as JUCE's choice parameter does.
    const auto kept = parameter->getNormalisableRange().snapToLegalValue ((float) value);

    // For a range stepping by 1, a written 1.5 snaps to 2 and is refused, while a written 2 is
    // kept as 2 and passes.
    if (!sameValue (kept, value))
        return "value " + text + " for " + id + " is not on its step of " + juce::String (info->step) +
               " (the processor would keep " + juce::String (kept) + ")";

    // The double is stored as written; later checks compare it through sameValue.
    preset.params[id] = value;
    return {};
}

juce::String readRow (int row, const juce::String& cells, PatternRows& rows)
{
    // Messages name the row both by index and by the processor's name for it.
    const auto label = "row" + juce::String (row) + " (" + RavokDistortionProcessor::glitchNames[row] + ")";

    if (cells.length() != numSteps)
        return label + " has " + juce::String (cells.length()) + " cells, not 16";

    int coveredUntil = 0; // the first step after the block that covers the current one

    for (int step = 0; step < numSteps; ++step)
    {
        // Only the digits the plug-in itself writes (lower case).
        const auto value = GlitchPattern::cellForDigit (cells[step]);

        // value < 0 means cellForDigit refused the character. The round trip through digitFor
        // refuses any character the plug-in would write differently.
        if (value < 0 || GlitchPattern::digitFor (value) != cells[step])
            return label + " step " + juce::String (step) + ": '" + juce::String::charToString (cells[step]) +
                   "' is not a cell (0 to 9, a to f, g for 16 steps)";

        // For "21000…", step 0 starts a block of 2 that covers steps 0 and 1, so the 1 at step 1
        // is refused. Zeros inside a block are allowed.
        if (value > 0 && step < coveredUntil)
            return label + " step " + juce::String (step) + ": a block starts inside the block before it";

        // A block may end exactly on the last step: a 4 at step 12 covers 12 to 15 and passes,
        // while a 5 there fails.
        if (step + value > numSteps)
            return label + " step " + juce::String (step) + ": a block of " + juce::String (value) +
                   " steps runs past step 15";

        if (value > 0)
            coveredUntil = step + value;

        // Every cell is written, zeros included, so the whole row comes from the file.
        rows[(size_t) row][(size_t) step] = value;
    }

    return {};
}

juce::String readGrid (const juce::XmlElement& element, Preset& preset)
{
    // The same names serve as both the allowed attributes and the required ones, so an extra row
    // attribute and a missing one both fail.
    juce::StringArray rowNames;

    for (int row = 0; row < numRows; ++row)
        rowNames.add ("row" + juce::String (row));

    if (auto error = checkOnlyAttributes (element, rowNames); error.isNotEmpty())
        return error;

    for (int row = 0; row < numRows; ++row)
    {
        if (!element.hasAttribute (rowNames[row]))
            return "<GlitchGrid> lacks " + rowNames[row];

        if (auto error = readRow (row, element.getStringAttribute (rowNames[row]), preset.rows); error.isNotEmpty())
            return error;
    }

    return {};
}
} // namespace

juce::String readPreset (const juce::File& file, Preset& preset)
{
    // The slug is set before any check.
    preset.slug = file.getFileNameWithoutExtension();

    if (!file.hasFileExtension ("xml"))
        return "a preset file's name ends in .xml";

    // A file named just ".xml" has an empty slug and is refused here.
    if (preset.slug.isEmpty() || !preset.slug.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"))
        return "the file name may hold only a to z, 0 to 9 and '-' (it names the preset's files and LV2 URI)";

    if (!file.existsAsFile())
        return "no such file";

    // JUCE's parse runs first, so its error is reported before the closing-tag check, which
    // rereads the file as plain text.
    juce::XmlDocument document (file);
    auto root = document.getDocumentElement();

    if (root == nullptr)
        return "not well-formed XML: " + document.getLastParseError();

    if (auto error = checkClosingTags (file.loadFileAsString()); error.isNotEmpty())
        return "not well-formed XML: " + error;

    if (!root->hasTagName ("TessitPreset"))
        return "the root element is <" + root->getTagName() + ">, not <TessitPreset>";

    if (auto error = checkOnlyAttributes (*root, {"name", "description"}); error.isNotEmpty())
        return error;

    preset.name = root->getStringAttribute ("name").trim();
    preset.description = root->getStringAttribute ("description").trim();

    if (preset.name.isEmpty() || preset.description.isEmpty())
        return "<TessitPreset> needs a name and a description";

    if (preset.name.containsAnyOf ("\r\n\t/\\\"") || preset.description.containsAnyOf ("\r\n\t"))
        return "the name and the description are one line each (and the name has no / \\ or \")";

    // Exactly one child element is allowed, and it must be <Parameters>.
    if (root->getNumChildElements() != 1 || !root->getFirstChildElement()->hasTagName ("Parameters"))
        return "<TessitPreset> holds exactly one element, <Parameters>";

    auto* state = root->getFirstChildElement();

    if (state->getNumAttributes() > 0)
        return "<Parameters> carries attribute " + state->getAttributeName (0) + "; a host would keep it in its state";

    // One reference processor per file supplies the parameters that readParam snaps values with.
    RavokDistortionProcessor reference;
    int grids = 0;

    for (auto* child : state->getChildIterator())
    {
        juce::String error;

        if (child->hasTagName ("PARAM"))
            error = readParam (*child, reference, preset);
        else if (child->hasTagName ("GlitchGrid"))
            error = ++grids == 1 ? readGrid (*child, preset) : "<GlitchGrid> appears twice";
        else
            error = "unexpected element <" + child->getTagName() + "> in <Parameters>";

        if (error.isNotEmpty())
            return error;
    }

    // Together with readParam's unknown-id and duplicate checks, this makes every table parameter
    // appear exactly once.
    for (const auto& info : params::parameterTable)
        if (preset.params.count (info.id) == 0)
            return "parameter " + juce::String (info.id) + " is missing";

    if (grids == 0)
        return "<GlitchGrid> is missing";

    // The element is deep-copied because root, which owns it, is freed on return.
    preset.state = std::make_unique<juce::XmlElement> (*state);
    return {};
}

juce::String saveThroughProcessor (const Preset& preset, juce::MemoryBlock& block)
{
    juce::MemoryBlock input;
    // setStateInformation receives the XML in JUCE's binary wrapping, as a host hands over a saved
    // state.
    juce::AudioProcessor::copyXmlToBinary (*preset.state, input);

    RavokDistortionProcessor processor;
    processor.setStateInformation (input.getData(), (int) input.getSize());

    for (const auto& [id, value] : preset.params)
    {
        // This is the plain value the processor holds as a float, compared with the file's double.
        const auto kept = processor.parameters.getRawParameterValue (id)->load();

        if (!sameValue (kept, value))
            return "the processor keeps " + id + " at " + juce::String (kept) + ", not " + juce::String (value);
    }

    // Each cell is read back through the processor's own pattern.
    for (int row = 0; row < numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
            if (processor.pattern.cell (row, step) != preset.rows[(size_t) row][(size_t) step])
                return "the processor reads row" + juce::String (row) + " step " + juce::String (step) + " as " +
                       juce::String (processor.pattern.cell (row, step));

    // The block is written only once every value and cell matched; on an error, block is left
    // untouched.
    processor.getStateInformation (block);
    return {};
}
} // namespace nebrisk::presets
