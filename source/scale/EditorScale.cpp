/*
 * Works out the editor's scale in percent: a `--scale` value from the command line, held as an
 * override for this process only, or else the user's choice read from an XML settings file. Every
 * value is checked against `choices`, and anything else falls back to 100. `setRunOverride` must
 * be called before the first editor asks `percentForNewEditor`. `storePercent` writes the file at
 * once and only when asked. `makeMenu` uses the percents themselves as item IDs, so a picked ID
 * can go straight to `storePercent`.
 */
#include "EditorScale.h"

#include <algorithm>

namespace nebrisk::scale
{
namespace
{
const char* const percentKey = "scalePercent";

// A function-local static, made on first use and shared by every editor in the process; empty
// means no override.
std::optional<int>& runOverride()
{
    static std::optional<int> percent;
    return percent;
}

juce::String choicesText()
{
    juce::StringArray texts;
    for (auto p : choices)
        texts.add (juce::String (p));
    return texts.joinIntoString (", ");
}

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // written only when a choice is made
    return options;
}
} // namespace

bool isChoice (int percent)
{
    return std::find (choices.begin(), choices.end(), percent) != choices.end();
}

std::optional<int> parsePercent (const juce::String& text)
{
    // Signs, spaces and anything longer than three digits are refused before conversion. "150%"
    // gives 150; "15" parses but is not a choice, so it gives nullopt, and so does "%" alone.
    const auto digits = text.endsWithChar ('%') ? text.dropLastCharacters (1) : text;
    if (digits.isEmpty() || digits.length() > 3 || !digits.containsOnly ("0123456789"))
        return std::nullopt;

    const auto percent = digits.getIntValue();
    return isChoice (percent) ? std::optional<int> (percent) : std::nullopt;
}

CommandLineScale scaleFromCommandLine (const juce::StringArray& args)
{
    CommandLineScale result;
    // Each `--scale` overwrites the one before, so the last valid one wins; the first invalid one
    // stops the scan with an error. No flag leaves both fields empty.
    for (int i = 0; i < args.size(); ++i)
    {
        juce::String value;
        if (args[i] == "--scale")
        {
            // A trailing `--scale` with nothing after it is an error, not an absent flag.
            if (i + 1 >= args.size())
                return {std::nullopt, "--scale needs a percentage (" + choicesText() + ")"};
            value = args[++i];
        }
        else if (args[i].startsWith ("--scale="))
            value = args[i].fromFirstOccurrenceOf ("=", false, false);
        else
            continue;

        result.percent = parsePercent (value);
        if (!result.percent)
            return {std::nullopt, "--scale '" + value + "' is not one of " + choicesText() + " (percent)"};
    }
    return result;
}

juce::File settingsFile()
{
    // JUCE's user config folder ignores XDG_CONFIG_HOME; the XDG rules say it comes first.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An empty or relative XDG_CONFIG_HOME is ignored.
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("nebrisk-tessit").getChildFile ("editor.settings");
}

int storedPercent()
{
    const auto file = settingsFile();
    if (!file.existsAsFile())
        return 100;

    juce::PropertiesFile settings (file, fileOptions());
    const auto percent = settings.getIntValue (percentKey, 100);
    // A stored value outside the choices, such as 130, reads as 100.
    return isChoice (percent) ? percent : 100;
}

bool storePercent (int percent)
{
    if (!isChoice (percent))
        return false;

    const auto file = settingsFile();
    if (!file.getParentDirectory().createDirectory())
        return false;

    juce::PropertiesFile settings (file, fileOptions());
    settings.setValue (percentKey, percent);
    return settings.save();
}

void setRunOverride (std::optional<int> percent)
{
    // Checked only in debug builds; a release build stores any value it is given.
    jassert (!percent || isChoice (*percent));
    runOverride() = percent;
}

int percentForNewEditor()
{
    if (const auto percent = runOverride())
        return *percent;
    return storedPercent();
}

juce::PopupMenu makeMenu (int currentPercent)
{
    juce::PopupMenu menu;
    // The title is a disabled item, so the look-and-feel draws it like the rest of the menu.
    menu.addItem (juce::PopupMenu::Item ("SCALE://").setEnabled (false));
    for (auto p : choices)
        menu.addItem (p, juce::String (p) + " %", true, p == currentPercent);
    return menu;
}
} // namespace nebrisk::scale
