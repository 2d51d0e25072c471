#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The factory presets as saved states: SLUG.state files and the index.tsv beside them that
    nebrisk-presets writes at build time and `make install` copies. */
class PresetLibrary
{
public:
    struct Entry
    {
        juce::String slug, name, description;
        juce::File state;
    };

    /** The folders searched, in order: each of $NEBRISK_PRESET_PATH (separated by ':'),
        <program>/../share/nebrisk-tessit/presets (an installed package) and
        ~/.local/share/nebrisk-tessit/presets (`make install`). No path of the build tree is
        compiled in: the program may be installed anywhere, and the build's own tests name their
        presets through the variable. */
    static juce::Array<juce::File> searchPath();

    /** Reads the first folder of the search path that holds an index; false with a one-line
        error when there is none or it is broken. */
    bool load (juce::String& error);

    /** The preset whose slug or name matches (letter case, spaces and dashes aside); null when
        there is none. */
    const Entry* find (const juce::String& name) const;

    const std::vector<Entry>& entries() const { return presets; }
    const juce::File& folder() const { return source; }

private:
    std::vector<Entry> presets;
    juce::File source;
};
