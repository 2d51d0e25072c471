#pragma once

#include <juce_core/juce_core.h>

namespace nebrisk::host
{
/** `nebrisk-host editor BUNDLE OUT_PREFIX` (Windows): opens the plug-in's editor in a window,
    captures the screen under it, changes a parameter, forces a repaint and captures again
    (OUT_PREFIX-1.bmp, -2.bmp). Fails when the editor shows nothing or the forced repaint does
    not show the change. Returns the exit status. */
int checkEditorOnWindows (const juce::StringArray& args);
} // namespace nebrisk::host
