/*
 * Draws the glitch pattern as a grid of rows by steps and edits it with the mouse through the
 * processor's pattern object. Every edit is followed by announcePatternEdit so the host knows the
 * session changed. A press on an existing block erases it. A press on a free cell places a block
 * and starts a drag that stretches it along the same row until mouseUp. A 33 ms timer repaints so
 * the grid keeps up with currentStep and activeGlitches, which the audio thread publishes.
 */
#include "GlitchGrid.h"
#include "Panel.h"

#include "look_and_feel/NebriskLookAndFeel.h"

namespace
{
constexpr int numRows = RavokDistortionProcessor::numGlitchRows;
constexpr int numSteps = RavokDistortionProcessor::numSteps;

juce::Colour rowColour (int row, juce::uint8 alpha)
{
    return juce::Colour (GlitchGrid::rowColours[row]).withAlpha (alpha);
}
} // namespace

GlitchGrid::GlitchGrid (RavokDistortionProcessor& p)
    : processorRef (p)
{
    startTimer (33);
}

GlitchGrid::~GlitchGrid() = default;

float GlitchGrid::cellWidth() const
{
    // The cell width is a sixteenth of the width right of the label column; for example, 480 px
    // there gives 30 px cells.
    return ((float) getWidth() - labelWidth) * 0.0625f;
}

float GlitchGrid::cellHeight() const
{
    return ((float) getHeight() - headerHeight) / (float) numRows;
}

juce::Rectangle<float> GlitchGrid::cellBounds (int row, int step) const
{
    return {labelWidth + (float) step * cellWidth(), headerHeight + (float) row * cellHeight(), cellWidth(),
            cellHeight()};
}

GlitchGrid::Cell GlitchGrid::cellAt (int x, int y) const
{
    // The label column and the header do not react; nor does a grid too small to have cells.
    if (x < (int) labelWidth || y < (int) headerHeight || cellWidth() <= 0.0f || cellHeight() <= 0.0f)
        return {};

    // x and y are already past the label column and header here, so truncation gives non-negative
    // indices. For example, x - labelWidth = 95 with 30 px cells gives step 3.
    const auto step = (int) (((float) x - labelWidth) / cellWidth());
    const auto row = (int) (((float) y - headerHeight) / cellHeight());

    // A point on the far right or bottom edge can divide out to numSteps or numRows, and this
    // check rejects it.
    if (row < 0 || row >= numRows || step < 0 || step >= numSteps)
        return {};

    return {row, step};
}

void GlitchGrid::mouseDown (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.x, e.y);
    if (!cell.isValid())
        return;

    // A press inside a block erases the whole block, whichever of its cells was hit.
    if (processorRef.pattern.erase (cell.row, cell.step))
    {
        processorRef.announcePatternEdit();
        isDragging = false;
        isErasing = true;
        repaint();
        return;
    }

    dragRow = cell.row;
    // The press cell stays as the anchor of the stretch. dragEndStep records the last step
    // reached, so repeated drag events over the same cell cause no edit.
    dragStartStep = dragEndStep = cell.step;
    isDragging = true;
    isErasing = false;
    processorRef.pattern.place (cell.row, cell.step);
    processorRef.announcePatternEdit();
    repaint();
}

void GlitchGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (!isDragging || isErasing)
        return;

    const auto cell = cellAt (e.x, e.y);
    // Leaving the row, or staying on the same step, changes nothing and announces nothing.
    if (!cell.isValid() || cell.row != dragRow || cell.step == dragEndStep)
        return;

    dragEndStep = cell.step;
    processorRef.pattern.stretch (dragRow, dragStartStep, cell.step);
    processorRef.announcePatternEdit();
    repaint();
}

void GlitchGrid::mouseUp (const juce::MouseEvent&)
{
    isDragging = false;
    isErasing = false;
    dragRow = -1;
    repaint();
}

void GlitchGrid::timerCallback()
{
    repaint();
}

void GlitchGrid::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto gridHeight = h - headerHeight;
    const auto cw = cellWidth();
    const auto ch = cellHeight();

    // Panel
    const juce::Rectangle<float> panel (0.0f, 0.0f, w, h);
    nebrisk::drawPanel (g, panel);

    // currentStep is -1 before the first step. That leaves no header cell highlighted and no
    // playhead drawn.
    const auto step = processorRef.currentStep.load();
    // Bit r of the mask is set while row r's effect is active.
    const auto mask = processorRef.activeGlitches.load();

    // Header: step numbers, the playing one highlighted
    g.setFont (NebriskLookAndFeel::monoFont (11.0f, juce::Font::bold));
    for (int i = 0; i < numSteps; ++i)
    {
        const auto x = labelWidth + (float) i * cw;
        if (i == step)
        {
            g.setColour (juce::Colour (0x26bb44ff));
            g.fillRect (juce::Rectangle<float> (x, 0.0f, cw, headerHeight));
        }
        g.setColour (juce::Colour (i == step ? 0xffbb44ff : 0x807722cc));
        g.drawText (juce::String (i + 1), juce::Rectangle<int> ((int) x, 0, (int) cw, (int) headerHeight),
                    juce::Justification::centred);
    }

    g.setColour (juce::Colour (0x4cbb44ff));
    g.drawHorizontalLine ((int) headerHeight, labelWidth, w);

    // Row labels, lit while their effect is active
    g.setFont (NebriskLookAndFeel::monoFont (12.0f, juce::Font::bold));
    for (int r = 0; r < numRows; ++r)
    {
        const auto y = headerHeight + (float) r * ch;
        const auto active = (mask & (1 << r)) != 0;
        if (active)
        {
            g.setColour (rowColour (r, 0x14));
            g.fillRect (juce::Rectangle<float> (0.0f, y, labelWidth, ch));
        }
        g.setColour (active ? juce::Colour (rowColours[r]) : rowColour (r, 0x80));
        g.drawText (RavokDistortionProcessor::glitchNames[r],
                    juce::Rectangle<int> (6, (int) y, (int) (labelWidth - 8.0f), (int) ch),
                    juce::Justification::centredLeft);

        g.setColour (juce::Colour (0x1fbb44ff));
        g.drawHorizontalLine ((int) y, 0.0f, w);
    }

    g.setColour (juce::Colour (0x33bb44ff));
    g.drawVerticalLine ((int) labelWidth, headerHeight, h);

    // Cells: free ones one by one, a block as one bar over the steps it covers
    for (int r = 0; r < numRows; ++r)
    {
        processorRef.pattern.walkRow (
            r,
            [&] (int c, int n)
            {
                // The callback gets a start step c and a length n. Zero means a free cell, drawn
                // alone, and is brighter on the playing step.
                if (n == 0)
                {
                    const auto current = c == step;
                    const auto q = cellBounds (r, c).reduced (1.5f);
                    g.setColour (rowColour (r, current ? 0x14 : 0x08));
                    g.fillRoundedRectangle (q, 2.0f);
                    g.setColour (rowColour (r, current ? 0x33 : 0x14));
                    g.drawRoundedRectangle (q, 2.0f, 0.5f);
                    return;
                }

                // The bar is clamped to the last column; for example, c = 14 and n = 4 ends at
                // step 15.
                const auto last = juce::jmin (c + n, numSteps) - 1;
                const auto body = cellBounds (r, c).getUnion (cellBounds (r, last)).reduced (1.5f);
                // A block counts as playing while the current step lies in [c, c + n).
                const auto playing = c <= step && step < c + n;

                g.setColour (rowColour (r, 0x1f));
                g.fillRoundedRectangle (body.expanded (2.0f), 3.0f);
                g.setColour (rowColour (r, playing ? 0xd9 : 0x8c));
                g.fillRoundedRectangle (body, 3.0f);
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (playing ? 0x33 : 0x14)));
                g.fillRoundedRectangle (body.reduced (1.0f), 3.0f);
                g.setColour (rowColour (r, 0x66));
                g.drawRoundedRectangle (body, 3.0f, 0.5f);
            });
    }

    // Playhead through the playing column's centre
    if (step >= 0 && step < numSteps)
    {
        // The playhead is an 8 px faint band with a line down the centre of the playing column.
        const auto px = labelWidth + (float) step * cw + cw * 0.5f;
        g.setColour (juce::Colour (0x0dbb44ff));
        g.fillRect (juce::Rectangle<float> (px - 4.0f, headerHeight, 8.0f, gridHeight));
        g.setColour (juce::Colour (0x80bb44ff));
        g.drawVerticalLine ((int) px, headerHeight, h);
    }

    // Beat lines every four steps, over the cells and the playhead
    g.setColour (juce::Colour (0x26bb44ff));
    // Lines are drawn at steps 4, 8, 12 and so on. They come after the cells and the playhead so
    // they stay visible over both.
    for (int k = 4; k < numSteps; k += 4)
        g.drawVerticalLine ((int) (labelWidth + (float) k * cw), headerHeight, h);
}
