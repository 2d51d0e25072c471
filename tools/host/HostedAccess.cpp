/*
 * Loads a VST3 or LV2 plug-in through JUCE's format manager and converts between the plug-in's own
 * state block and the host-side state JUCE builds around it. open resolves a bundle path or LV2
 * URI to one PluginDescription, and create makes instances from it. getPluginState reads the host
 * state and extracts the embedded base-64 block. setPluginState takes the current host state as a
 * template, swaps in the new block and hands it back. For LV2 the stored port values are also
 * rewritten so they agree with the block.
 */
#include "HostedAccess.h"

namespace nebrisk::host
{
namespace
{
/** The plug-in URIs an LV2 bundle's manifest declares. */
juce::StringArray lv2UrisInBundle (const juce::File& bundle)
{
    // A line-by-line scan: a line that is wholly <...> sets the subject, and a later line starting
    // "a lv2:Plugin" records it, so "<urn:x>" followed by "a lv2:Plugin ;" yields "urn:x". A
    // missing manifest loads as empty text and yields no URIs.
    juce::StringArray uris;
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    juce::String subject;

    for (auto line : juce::StringArray::fromLines (manifest))
    {
        line = line.trim();

        if (line.startsWithChar ('<') && line.endsWithChar ('>'))
            subject = line.substring (1, line.length() - 1);
        else if (subject.isNotEmpty() && line.startsWith ("a lv2:Plugin"))
            uris.addIfNotAlreadyThere (subject);
    }

    return uris;
}

// The JUCE LV2 wrapper keeps its state block as JUCE base-64 text in one state property.
const juce::String lv2StateKey = "StateString";

/** The range of the quoted text that follows the state property in a saved LV2 state. */
juce::Range<int> lv2StateTextRange (const juce::String& ttl)
{
    // Returns an empty range when the key or either quote is missing. For `StateString "abc"` the
    // range covers exactly abc.
    const auto key = ttl.indexOf (lv2StateKey);

    if (key < 0)
        return {};

    const auto open = ttl.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : ttl.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}
/** A host's LV2 state holds the control ports' values beside the plug-in's own state, and
    restores both: each port is given the value the block holds for its parameter (symbol = ID),
    as a host saving that block would have written it. */
juce::String withPortValuesOf (juce::String ttl, const juce::MemoryBlock& block)
{
    // Text that is not a JUCE XML binary leaves the state unchanged.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return ttl;

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto symbol = "lv2:symbol \"" + param->getStringAttribute ("id") + "\"";
        const auto at = ttl.indexOf (symbol);
        // Takes the first pset:value after the port's symbol as that port's value.
        const auto key = at < 0 ? -1 : ttl.indexOf (at, "pset:value");

        if (key < 0)
            continue;

        // The value as lilv writes it: "50"^^xsd:float, or a bare number.
        auto start = key + (int) std::strlen ("pset:value");
        // The value may start after spaces, tabs or newlines.
        while (juce::CharacterFunctions::isWhitespace (ttl[start]))
            ++start;

        const auto quoted = ttl[start] == '"';
        const auto first = quoted ? start + 1 : start;
        auto end = first;
        // A quoted value ends at its closing quote, and a bare one at whitespace, ';' or ']'. In
        // `pset:value 50 ;` only "50" is replaced; for a quoted value the quotes and any
        // ^^xsd:float suffix stay.
        while (end < ttl.length() && (quoted ? ttl[end] != '"' : !juce::String (" \t\n;]").containsChar (ttl[end])))
            ++end;

        // Nine decimal places. Each search runs on the text as already edited, so changing lengths
        // do not shift later matches.
        ttl = ttl.replaceSection (first, end - first, juce::String (param->getDoubleAttribute ("value"), 9, false));
    }

    return ttl;
}
} // namespace

HostedAccess::HostedAccess()
{
    // VST3 is always registered; LV2 only when this build hosts LV2.
    formats.addFormat (new juce::VST3PluginFormat());
#if JUCE_PLUGINHOST_LV2
    formats.addFormat (new juce::LV2PluginFormat());
#endif
}

std::unique_ptr<HostedAccess> HostedAccess::open (const juce::String& bundleOrUri, juce::String& error)
{
    // The constructor is private, hence new rather than make_unique.
    std::unique_ptr<HostedAccess> access (new HostedAccess());
    juce::OwnedArray<juce::PluginDescription> found;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (bundleOrUri);

    juce::AudioPluginFormat* vst3 = nullptr;
    juce::AudioPluginFormat* lv2 = nullptr;

    // Any format not named VST3 goes into the LV2 slot.
    for (auto* format : access->formats.getFormats())
        (format->getName() == "VST3" ? vst3 : lv2) = format;

    if (bundleOrUri.endsWithIgnoreCase (".vst3") && file.exists())
    {
        vst3->findAllTypesForFile (found, file.getFullPathName());
    }
    else if (lv2 == nullptr)
    {
        error = "no VST3 bundle at " + file.getFullPathName() + " (this build hosts VST3 only)";
        return nullptr;
    }
    else if (bundleOrUri.endsWithIgnoreCase (".lv2") || bundleOrUri.endsWithIgnoreCase (".lv2/"))
    {
        if (!file.isDirectory())
        {
            error = "no LV2 bundle at " + file.getFullPathName();
            return nullptr;
        }

        // The bundle's parent directory is scanned first, then each URI the manifest declares is
        // looked up.
        lv2->searchPathsForPlugins (juce::FileSearchPath (file.getParentDirectory().getFullPathName()), false, false);

        for (const auto& uri : lv2UrisInBundle (file))
            lv2->findAllTypesForFile (found, uri);
    }
    else if (lv2->fileMightContainThisPluginType (bundleOrUri))
    {
        lv2->findAllTypesForFile (found, bundleOrUri);
    }

    // Also reached for a .vst3 path that does not exist when LV2 recognises nothing.
    if (found.isEmpty())
    {
        error = "no VST3 or LV2 plug-in found in " + bundleOrUri;
        return nullptr;
    }

    // Only the first description found is kept.
    access->description = *found.getFirst();
    return access;
}

std::unique_ptr<juce::AudioProcessor> HostedAccess::create()
{
    juce::String error;
    // Null on failure, with the error text dropped. The rate and size here are initial ones;
    // callers prepare again.
    auto instance = formats.createPluginInstance (description, 48000.0, 512, error);
    return std::unique_ptr<juce::AudioProcessor> (instance.release());
}

juce::MemoryBlock HostedAccess::getPluginState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);

    if (isLV2())
    {
        const auto ttl = hostState.toString();
        juce::MemoryBlock block;
        // With no state property the range is empty, and so is the block returned.
        block.fromBase64Encoding (ttl.substring (lv2StateTextRange (ttl).getStart(), lv2StateTextRange (ttl).getEnd()));
        return block;
    }

    // JUCE's VST3 host keeps the component state as base-64 text in its own XML.
    juce::MemoryBlock block;

    // Anything that is not XML with an IComponent child gives an empty block.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (component->getAllSubText());

    return block;
}

void HostedAccess::setPluginState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    juce::MemoryBlock hostState;
    // The instance's current host state serves as the template, so only the plug-in's own block is
    // replaced.
    processor.getStateInformation (hostState);

    if (isLV2())
    {
        auto ttl = hostState.toString();
        const auto range = lv2StateTextRange (ttl);

        // Without the state property nothing is applied.
        if (range.isEmpty())
            return;

        // The range is taken from the unedited text, so the block is swapped in before the port
        // values are patched.
        ttl = withPortValuesOf (ttl.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding()),
                                block);
        processor.setStateInformation (ttl.toRawUTF8(), (int) ttl.getNumBytesAsUTF8());
        return;
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        return;

    auto* component = xml->getChildByName ("IComponent");

    if (component == nullptr)
        return;

    // The old base-64 text is removed first, leaving only the new block as the element's text.
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    processor.setStateInformation (edited.getData(), (int) edited.getSize());
}
} // namespace nebrisk::host
