#include "Formats.h"

#include "PluginProcessor.h"
#include "params/ParameterTable.h"
#include "formats/lv2/Lv2Turtle.h"

namespace nebrisk::presets
{
namespace
{
const juce::String pluginUri = JucePlugin_LV2URI;

// The LV2 wrapper stores and restores the whole state block under this property (as JUCE's LV2
// client did), as juce::MemoryBlock::toBase64Encoding text typed atom:String (a plain Turtle
// literal maps to it).
const juce::String lv2StateProperty = pluginUri + ":StateString";

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** Creates the folder and removes what an earlier run left there under the given pattern but
    this run will not write again, so a renamed or deleted preset leaves nothing behind. */
juce::String prepareFolder (const juce::File& folder, const juce::String& pattern, const juce::StringArray& keep)
{
    if (!folder.createDirectory())
        return "cannot create " + folder.getFullPathName();

    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (!keep.contains (old.getFileName()))
            old.deleteFile();

    return {};
}

juce::String writeText (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, "\n") ? juce::String() : "cannot write " + file.getFullPathName();
}

/** The preset's values on the plug-in's control ports, as the processor runs them after
    restoring the block: hosts that set only ports (Audacity) get the preset's sound from these,
    and every host's controls show them. */
juce::String portValues (const juce::MemoryBlock& block)
{
    RavokDistortionProcessor processor;

    if (!processor.restoreState (block.getData(), (int) block.getSize()))
        return {};

    juce::StringArray ports;

    for (const auto& info : nebrisk::params::parameterTable)
        ports.add ("[\n\t\tlv2:symbol \"" + juce::String (info.id) + "\" ;\n\t\tpset:value " +
                   nebrisk::lv2::turtleNumber (processor.parameters.getRawParameterValue (info.id)->load()) + "\n\t]");

    return "\tlv2:port " + ports.joinIntoString (" , ") + " ;\n";
}

const char* const ttlPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
} // namespace

juce::String writeLv2Bundle (const juce::File& bundle, const std::vector<SavedPreset>& presets)
{
    juce::StringArray files{"manifest.ttl"};

    for (const auto& saved : presets)
        files.add (saved.preset->slug + ".ttl");

    if (auto error = prepareFolder (bundle, "*.ttl", files); error.isNotEmpty())
        return error;

    // Each preset is its own file, named by its subject <>, as hosts write user presets: the
    // manifest lists them so that lilv finds them without reading every file.
    juce::String manifest = ttlPrefixes;

    for (const auto& saved : presets)
    {
        const auto& preset = *saved.preset;
        const auto file = preset.slug + ".ttl";

        manifest << "<" << file << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:label " << turtleString (preset.name) << " ;\n"
                 << "\trdfs:seeAlso <" << file << "> .\n\n";

        juce::String ttl = ttlPrefixes;
        ttl << "<>\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (preset.name) << " ;\n"
            << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
            << portValues (saved.block) << "\tstate:state [\n"
            << "\t\t<" << lv2StateProperty << "> " << turtleString (saved.block.toBase64Encoding()) << "\n"
            << "\t] .\n";

        if (auto error = writeText (bundle.getChildFile (file), ttl); error.isNotEmpty())
            return error;
    }

    return writeText (bundle.getChildFile ("manifest.ttl"), manifest);
}

juce::String writeVst3Presets (const juce::File& folder, const std::vector<SavedPreset>& presets)
{
    juce::StringArray files;

    for (const auto& saved : presets)
        files.add (saved.preset->name + ".vstpreset");

    if (auto error = prepareFolder (folder, "*.vstpreset", files); error.isNotEmpty())
        return error;

    for (const auto& saved : presets)
    {
        // Hosts show a .vstpreset by its file name.
        const auto file = folder.getChildFile (saved.preset->name + ".vstpreset");
        juce::MemoryBlock data;

        if (!makeVst3PresetFile (saved.block, saved.preset->name, data))
            return "the VST3 SDK could not make a preset of " + saved.preset->name;

        if (!file.replaceWithData (data.getData(), data.getSize()))
            return "cannot write " + file.getFullPathName();
    }

    return {};
}

juce::String writeStateFiles (const juce::File& folder, const std::vector<SavedPreset>& presets)
{
    juce::StringArray files{"index.tsv"};

    for (const auto& saved : presets)
        files.add (saved.preset->slug + ".state");

    if (auto error = prepareFolder (folder, "*.state", files); error.isNotEmpty())
        return error;

    juce::String index;

    for (const auto& saved : presets)
    {
        const auto file = folder.getChildFile (saved.preset->slug + ".state");

        if (!file.replaceWithData (saved.block.getData(), saved.block.getSize()))
            return "cannot write " + file.getFullPathName();

        index << saved.preset->slug << "\t" << saved.preset->name << "\t" << saved.preset->description << "\n";
    }

    return writeText (folder.getChildFile ("index.tsv"), index);
}
} // namespace nebrisk::presets
