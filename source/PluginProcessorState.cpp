#include "PluginProcessor.h"
#include "state/StateGuards.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace nebrisk::stateguards;

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier paramIdKey ("id");
const juce::Identifier paramValueKey ("value");

juce::String rowKey (int row)
{
    return "row" + juce::String (row);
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
    juce::ValueTree state;
    juce::ValueTree grid (glitchGridType);

    {
        // Never while a restore is still completing the live tree.
        const juce::ScopedLock lock (stateLock);
        state = parameters.copyState();

        for (int row = 0; row < numGlitchRows; ++row)
            grid.setProperty (rowKey (row), pattern.rowText (row), nullptr);
    }

    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (glitchGridType))
            state.removeChild (i, nullptr);

    state.appendChild (grid, nullptr);

    // JUCE rewrites an element's value only when its parameter changes, so after a restore an
    // element can still hold a text the parameter never took (snapped, clamped, or a second
    // element for the same ID). What we write is what runs: a host's NaN or infinity runs as the
    // last good value, and is saved as that.
    for (auto element : state)
        if (element.hasType (paramType))
            if (const auto value = parameterValues.runningValue (element.getProperty (paramIdKey).toString()))
                element.setProperty (paramValueKey, *value, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void RavokDistortionProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool RavokDistortionProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (!isParsableBlock (data, sizeInBytes))
        return false;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    const auto treeType = parameters.state.getType();

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (treeType.toString()))
        return false;

    if (!hasPlausibleBinaryAttributes (*xml))
        return false;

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
        element.setProperty (paramValueKey, parameterValues.runningValue (id).orFallback (0.0f), nullptr);
        restored.appendChild (element, nullptr);
    }

    if (!fitsStateBounds (restored))
        return false;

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

    // The set-aside children go back into the tree after it is live, outside JUCE's own lock: a
    // save on another thread waits until the tree and the pattern are whole again, rather than
    // copying the tree while its children grow.
    {
        const juce::ScopedLock lock (stateLock);
        parameters.replaceState (restored);

        for (auto it = setAside.rbegin(); it != setAside.rend(); ++it)
            restored.addChild (it->second, it->first, nullptr);

        if (const auto grid = restored.getChildWithName (glitchGridType); grid.isValid())
            for (int row = 0; row < numGlitchRows; ++row)
                pattern.setRowText (row, grid.getProperty (rowKey (row)).toString());
    }

    // JUCE ignores setting a parameter to the value it holds, so neither the host nor the tree
    // hears of one the restore left unchanged: the host is told every value here, and the saved
    // block takes each element's value from its parameter when it is written.
    announceParameterValues();
    return true;
}
