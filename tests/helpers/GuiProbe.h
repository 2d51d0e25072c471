/*
 * Static accessors for the private members of the editor and its components, which tests use to
 * inspect or set state the public interface does not expose. Most of them return non-const
 * references, so a test can change a level, a scan position or a random generator directly and
 * then render. The three list functions give each knob with its parameter ID and each child with
 * its member name, in the order the editor builds and stacks them.
 */
#pragma once

#include "PluginEditor.h"

#include <utility>
#include <vector>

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
    // A writable reference, so a test can set a peak level directly before rendering the meter.
    static float& peakLevel (LevelMeter& m) { return m.peakLevel; }

    // CRTOverlay
    static float& scanBarY (CRTOverlay& o) { return o.scanBarY; }
    static float& flicker (CRTOverlay& o) { return o.flicker; }
    static float& noiseAmount (CRTOverlay& o) { return o.noiseAmount; }
    // Returning the generator lets a test reseed it and get a repeatable picture.
    static juce::Random& random (CRTOverlay& o) { return o.random; }

    // RavokDistortionEditor
    using Editor = RavokDistortionEditor;
    static bool cursorVisible (const Editor& e) { return e.cursorVisible; }
    static float& bannerOffset (Editor& e) { return e.bannerOffset; }
    // The editor's own generator, which a test can reseed to make the chaos button's random
    // choices repeatable.
    static juce::Random& chaosRandom (Editor& e) { return e.chaosRandom; }
    static NebriskLookAndFeel& lookAndFeel (Editor& e) { return e.customLookAndFeel; }
    static GlitchGrid& grid (Editor& e) { return e.glitchGrid; }
    static CRTOverlay& overlay (Editor& e) { return e.crtOverlay; }
    static juce::TextButton& chaosButton (Editor& e) { return e.chaosButton; }
    static juce::TextButton& resetButton (Editor& e) { return e.resetButton; }
    static juce::ToggleButton& glitchToggle (Editor& e) { return e.glitchToggle; }
    static juce::ComboBox& modeBox (Editor& e) { return e.modeBox; }
    static juce::ComboBox& filterTypeBox (Editor& e) { return e.filterTypeBox; }

    // The index must be 0 to 3, in the order input left, input right, output left, output right.
    static LevelMeter& meter (Editor& e, int index)
    {
        LevelMeter* meters[] = {&e.inputMeterL, &e.inputMeterR, &e.outputMeterL, &e.outputMeterR};
        return *meters[index];
    }

    /** The knobs with their parameter IDs, in the order the editor builds them. */
    static std::vector<std::pair<juce::String, juce::Slider*>> sliders (Editor& e)
    {
        // Tests can set each parameter by its ID and then check that the matching knob follows.
        return {{"drive", &e.driveSlider},         {"mix", &e.mixSlider},         {"output", &e.outputSlider},
                {"filterCutoff", &e.cutoffSlider}, {"filterReso", &e.resoSlider}, {"glitchChaos", &e.chaosSlider}};
    }

    /** Every child by member name, bottom to top as the editor stacks them. */
    static std::vector<std::pair<juce::String, juce::Component*>> children (Editor& e)
    {
        // The list matches the editor's stacking order, so crtOverlay is the topmost child.
        return {
            {"driveSlider", &e.driveSlider},
            {"driveLabel", &e.driveLabel},
            {"mixSlider", &e.mixSlider},
            {"mixLabel", &e.mixLabel},
            {"outputSlider", &e.outputSlider},
            {"outputLabel", &e.outputLabel},
            {"cutoffSlider", &e.cutoffSlider},
            {"cutoffLabel", &e.cutoffLabel},
            {"resoSlider", &e.resoSlider},
            {"resoLabel", &e.resoLabel},
            {"filterTypeBox", &e.filterTypeBox},
            {"filterLabel", &e.filterLabel},
            {"modeBox", &e.modeBox},
            {"distLabel", &e.distLabel},
            {"glitchToggle", &e.glitchToggle},
            {"chaosSlider", &e.chaosSlider},
            {"chaosLabel", &e.chaosLabel},
            {"chaosButton", &e.chaosButton},
            {"resetButton", &e.resetButton},
            {"waveformDisplay", &e.waveformDisplay},
            {"inputMeterL", &e.inputMeterL},
            {"inputMeterR", &e.inputMeterR},
            {"outputMeterL", &e.outputMeterL},
            {"outputMeterR", &e.outputMeterR},
            {"glitchGrid", &e.glitchGrid},
            {"crtOverlay", &e.crtOverlay},
        };
    }
};
