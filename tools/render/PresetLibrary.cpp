/*
 * Finds and reads the factory-preset index for the renderer. searchPath lists the candidate
 * folders, and load takes the first one that holds index.tsv, turning each line into an Entry that
 * points at SLUG.state beside the index. find matches a user's text against the slugs and names
 * through normalise. Until load succeeds, entries is empty and find returns null.
 */
#include "PresetLibrary.h"

namespace
{
/** "Tape-Stop Drops", "tape stop drops" and "tape-stop-drops" all read as the last. */
juce::String normalise (const juce::String& text)
{
    // Trace of "Tape-Stop  Drops!": after lowering, each run of other characters sets gap. A dash
    // is added only before the next letter or digit and never first, so the trailing "!" adds
    // nothing and the result is "tape-stop-drops".
    juce::String result;
    bool gap = false;

    for (auto c : text.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            if (gap && result.isNotEmpty())
                result << '-';

            result << juce::String::charToString (c);
            gap = false;
        }
        else
        {
            gap = true;
        }
    }

    return result;
}
} // namespace

juce::Array<juce::File> PresetLibrary::searchPath()
{
    juce::Array<juce::File> folders;

    // Empty pieces, such as those from "::" or a leading ':', are skipped. Relative entries are
    // resolved against the working directory.
    for (const auto& path :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("NEBRISK_PRESET_PATH", {}), ":", ""))
        if (path.isNotEmpty())
            folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    folders.add (program.getParentDirectory().getSiblingFile ("share/nebrisk-tessit/presets"));
    folders.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getChildFile (".local/share/nebrisk-tessit/presets"));
    return folders;
}

bool PresetLibrary::load (juce::String& error)
{
    const auto folders = searchPath();

    for (const auto& folder : folders)
    {
        const auto index = folder.getChildFile ("index.tsv");

        if (!index.existsAsFile())
            continue;

        // The first folder with an index settles the search. A broken index there fails even if a
        // later folder would load.
        source = folder;
        presets.clear();
        juce::StringArray lines;
        index.readLines (lines);

        for (const auto& line : lines)
        {
            if (line.trim().isEmpty())
                continue;

            const auto fields = juce::StringArray::fromTokens (line, "\t", "");

            // Each line needs exactly three tab-separated fields. Only the slug must be non-empty,
            // and blank lines were skipped above.
            if (fields.size() != 3 || fields[0].isEmpty())
            {
                error = "'" + index.getFullPathName() + "' has a line that is not slug, name and description";
                return false;
            }

            Entry entry{fields[0], fields[1], fields[2], folder.getChildFile (fields[0] + ".state")};

            if (!entry.state.existsAsFile())
            {
                error = "'" + index.getFullPathName() + "' lists " + fields[0] + " but " +
                        entry.state.getFullPathName() + " is missing";
                return false;
            }

            presets.push_back (entry);
        }

        return true;
    }

    juce::StringArray looked;

    for (const auto& folder : folders)
        looked.add (folder.getFullPathName());

    error = "no factory presets found (looked for index.tsv in " + looked.joinIntoString (", ") + ")";
    return false;
}

const PresetLibrary::Entry* PresetLibrary::find (const juce::String& name) const
{
    const auto wanted = normalise (name);

    // Text that normalises to nothing, such as "--", matches no entry. The first match in index
    // order wins.
    for (const auto& entry : presets)
        if (wanted.isNotEmpty() && (wanted == normalise (entry.slug) || wanted == normalise (entry.name)))
            return &entry;

    return nullptr;
}
