#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The 5 x 16 pattern editor: one row per effect under a header of step numbers. A press on a
    free cell starts a one-step block, dragging along the row stretches it, a press on any cell
    of a block erases the block. Edits the processor's pattern through its block rules. */
class GlitchGrid : public juce::Component, public juce::Timer
{
public:
    explicit GlitchGrid (RavokDistortionProcessor&);
    ~GlitchGrid() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr juce::uint32 rowColours[RavokDistortionProcessor::numGlitchRows] = {
        0xffff6b00, // STUTTER
        0xff00ccff, // TAPE STOP
        0xffff2090, // CRUSH
        0xff00ff88, // REVERSE
        0xffffff00, // GATE
    };

private:
    friend struct GuiProbe;

    struct Cell
    {
        int row = -1;
        int step = -1;
        bool isValid() const { return row >= 0; }
    };

    /** Row and step under a mouse position, or an invalid cell outside the 5 x 16 cells. */
    Cell cellAt (int x, int y) const;
    juce::Rectangle<float> cellBounds (int row, int step) const;
    float cellWidth() const;
    float cellHeight() const;

    RavokDistortionProcessor& processorRef;
    int dragRow = -1;
    int dragStartStep = -1;
    int dragEndStep = -1;
    bool isDragging = false;
    bool isErasing = false;
    float labelWidth = 90.0f;
    float headerHeight = 22.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchGrid)
};
