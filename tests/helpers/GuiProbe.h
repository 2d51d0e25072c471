#pragma once

#include "components/CRTOverlay.h"
#include "components/GlitchGrid.h"
#include "components/LevelMeter.h"
#include "components/WaveformDisplay.h"

/** Test access to the editor components' private state (the classes befriend it). */
struct GuiProbe
{
    // GlitchGrid
    static bool isDragging (const GlitchGrid& g) { return g.isDragging; }
    static bool isErasing (const GlitchGrid& g) { return g.isErasing; }
    static int dragRow (const GlitchGrid& g) { return g.dragRow; }

    // WaveformDisplay
    static const auto& displayBuffer (const WaveformDisplay& w) { return w.displayBuffer; }

    // LevelMeter
    static float& displayLevel (LevelMeter& m) { return m.displayLevel; }
    static float& peakLevel (LevelMeter& m) { return m.peakLevel; }
    static int& peakHoldTicks (LevelMeter& m) { return m.peakHoldTicks; }

    // CRTOverlay
    static float& scanBarY (CRTOverlay& o) { return o.scanBarY; }
    static float& flicker (CRTOverlay& o) { return o.flicker; }
    static float& noiseAmount (CRTOverlay& o) { return o.noiseAmount; }
    static juce::Random& random (CRTOverlay& o) { return o.random; }
};
