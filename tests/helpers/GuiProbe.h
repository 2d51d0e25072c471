#pragma once

#include "components/GlitchGrid.h"

/** Test access to the editor components' private state (the classes befriend it). */
struct GuiProbe
{
    // GlitchGrid
    static bool isDragging (const GlitchGrid& g) { return g.isDragging; }
    static bool isErasing (const GlitchGrid& g) { return g.isErasing; }
    static int dragRow (const GlitchGrid& g) { return g.dragRow; }
};
