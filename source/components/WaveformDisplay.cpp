/*
 * Draws an oscilloscope of the processor's output samples. A 33 ms timer copies the processor's
 * atomic scope buffer into a local array and repaints. paint then draws the panel, a quarter grid
 * and a centre band, and strokes the copied samples as one path several times.
 */
#include "WaveformDisplay.h"
#include "Panel.h"

#include "look_and_feel/NebriskLookAndFeel.h"

WaveformDisplay::WaveformDisplay (RavokDistortionProcessor& p)
    : processorRef (p)
{
    displayBuffer.fill (0.0f);
    startTimer (33);
}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::timerCallback()
{
    // Slot order: the audio thread's write position is not published, so the seam wanders.
    for (size_t i = 0; i < displayBuffer.size(); ++i)
        displayBuffer[i] = processorRef.scopeBuffer[i].load();

    repaint();
}

void WaveformDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Panel
    const juce::Rectangle<float> panel (0.0f, 0.0f, w, h);
    nebrisk::drawPanel (g, panel);

    const auto plot = panel.reduced (6.0f);
    const auto aw = plot.getWidth();
    const auto ah = plot.getHeight();
    // The panel starts at 0, so the plot area reduced by 6 starts at 6. Later lines use that
    // literal 6 instead of plot's position.
    const auto top = 6.0f;
    const auto bottom = top + ah;
    const auto midY = top + ah * 0.5f;

    // Grid: the centre line is drawn twice, so it reads denser than the quarter lines
    g.setColour (juce::Colour (0x99120820));
    g.drawHorizontalLine ((int) midY, 6.0f, 6.0f + aw);
    for (int i = 1; i <= 3; ++i)
    {
        // i = 1..3 gives offsets of -0.25, 0 and +0.25 of the plot height from the centre, and
        // vertical lines at one, two and three quarters of the width.
        g.drawHorizontalLine ((int) (midY + (float) (i - 2) * ah * 0.25f), 6.0f, 6.0f + aw);
        g.drawVerticalLine ((int) (6.0f + (float) i * aw * 0.25f), top, bottom);
    }

    // Centre band
    g.setColour (juce::Colour (0x0f7722cc));
    g.fillRect (juce::Rectangle<float> (6.0f, midY - 1.0f, aw, 2.0f));

    // Trace, flattened at the plot's edges
    juce::Path trace;
    for (size_t i = 0; i < displayBuffer.size(); ++i)
    {
        // Dividing by 255 puts the first of the 256 samples on the left edge and the last on the
        // right edge.
        const auto x = 6.0f + ((float) i / 255.0f) * aw;
        // A full-scale sample of 1.0 reaches 45 % of the plot height above the centre. Anything
        // beyond the plot is clamped to its top or bottom.
        const auto y = juce::jlimit (top, bottom, midY - displayBuffer[i] * ah * 0.45f);
        if (i == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }

    // The strokes go from wide and faint to thin. Each is drawn over the last, so the thin line
    // sits on top of the glow.
    const std::pair<float, juce::uint32> strokes[] = {
        {14.0f, 0x08bb44ff}, {6.0f, 0x14bb44ff}, {1.5f, 0xffbb44ff}, {0.5f, 0x4ceeddff}};
    for (const auto& [thickness, colour] : strokes)
    {
        g.setColour (juce::Colour (colour));
        g.strokePath (trace, juce::PathStrokeType (thickness));
    }

    // Caption
    g.setFont (NebriskLookAndFeel::monoFont (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0x8000ffee));
    g.drawText ("SCOPE://OUT", plot.reduced (4.0f, 2.0f), juce::Justification::topLeft);
}
