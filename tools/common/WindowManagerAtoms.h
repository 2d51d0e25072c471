#pragma once

namespace nebrisk
{
/** JUCE's X11 windows use the window-manager atoms only if they already exist, and a bare X
    server with no window manager (Xvfb in the tests) has none: creates them, before JUCE opens
    its display. Does nothing where there is no X server. */
void internWindowManagerAtoms();
} // namespace nebrisk
