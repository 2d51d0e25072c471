#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The editor's size on screen: a per-user choice of 100 to 200 %, applied as a transform over
    the fixed 820 x 700 layout. It is a screen setting, so it lives in a settings file of its own
    and never in the plug-in's saved state. */
namespace nebrisk::scale
{
/** The choices the menu offers and `--scale` accepts, in percent. */
inline constexpr std::array<int, 5> choices{100, 125, 150, 175, 200};

bool isChoice (int percent);

/** A `--scale` value: one of the choices, as plain digits with an optional trailing "%". */
std::optional<int> parsePercent (const juce::String& text);

/** What the app's command line asks for: no scale, a scale, or a one-line error. */
struct CommandLineScale
{
    std::optional<int> percent;
    juce::String error;
};
CommandLineScale scaleFromCommandLine (const juce::StringArray& args);

/** `$XDG_CONFIG_HOME/nebrisk-tessit/editor.settings`, or under `~/.config` when that is unset. */
juce::File settingsFile();

/** The stored choice; 100 when there is none or the file holds something else. */
int storedPercent();

/** Remembers a choice for every editor opened from now on; false if the file can't be written. */
bool storePercent (int percent);

/** A scale for this process only (the app's `--scale`): new editors open at it instead of the
    stored one. Message thread only. */
void setRunOverride (std::optional<int> percent);

/** What a new editor opens at: the run's override, else the stored choice. */
int percentForNewEditor();

/** The "SCALE://" menu with the choices, the current one ticked; item IDs are the percents. */
juce::PopupMenu makeMenu (int currentPercent);
} // namespace nebrisk::scale
