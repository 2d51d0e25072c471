#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nebrisk
{
/** The dark glass panel behind the oscilloscope and the glitch grid: a fill, a faint wide glow
    and a sharp one-pixel edge. */
inline void drawPanel (juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.setColour (juce::Colour (0xe6030008));
    g.fillRoundedRectangle (panel, 4.0f);
    g.setColour (juce::Colour (0x0abb44ff));
    g.drawRoundedRectangle (panel, 4.0f, 5.0f);
    g.setColour (juce::Colour (0x4cbb44ff));
    g.drawRoundedRectangle (panel.reduced (0.5f), 4.0f, 1.0f);
}
} // namespace nebrisk
