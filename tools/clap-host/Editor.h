// --editor and --editor-gestures: the plug-in's editor in an X11 window of ours, its loop run by
// our timers and our polling of its descriptors, and a hand on it through XTest.
#pragma once

#include "Host.h"

namespace nebrisk::claphost
{
/** The editor in a window of ours, its loop run by our timers, by our polling of the
    descriptors it registers, or both: its size, whether it paints, hide/show/destroy in a
    few orders, and nothing left registered. With `gestures`, a click and a drag on it, and the
    gestures and values the plug-in sends back for them. Prints what it saw; throws Failure. */
void checkEditor (const clap_plugin* plugin, const clap_plugin_params* paramsExt, Host& host, double scale,
                  bool gestures);
} // namespace nebrisk::claphost
