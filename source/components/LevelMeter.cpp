/*
 * Drives a 20-segment vertical meter from the owner's `level`: each 33 ms tick turns it into a 0–1
 * target, moves a bar level and a held peak toward it, and repaints; paint draws only those two
 * smoothed values.
 */
#include "LevelMeter.h"

#include <cmath>

LevelMeter::LevelMeter()
{
    // About 30 ticks a second, so the 20-tick peak hold lasts about 0.66 s.
    startTimer (33);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::timerCallback()
{
    // An RMS of 1/3 or more fills the meter.
    const auto target = juce::jlimit (0.0f, 1.0f, level * 3.0f);

    // Rises at once and falls by 12 % a tick: a drop from 1.0 to silence reads 0.88, then 0.774,
    // then 0.681.
    if (target > displayLevel)
        displayLevel = target;
    else
        displayLevel *= 0.88f;

    if (target > peakLevel)
    {
        peakLevel = target;
        peakHoldTicks = 20;
    }
    else if (peakHoldTicks > 0)
    {
        --peakHoldTicks;
    }
    else
    {
        // Only after the hold runs out does the peak sink, 5 % a tick, until a higher target
        // catches it.
        peakLevel *= 0.95f;
    }

    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xff030008));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

    const auto segH = h / 20.0f;
    for (int i = 0; i < 20; ++i)
    {
        // The top segment (i = 0) stands for 1.0 and the bottom one (i = 19) for 0.
        const auto segLevel = (float) (19 - i) / 19.0f;
        const auto y = (float) i * segH + 0.75f;
        // With steps of 1/19, the top three segments (1.0, 0.947, 0.895) take the first colour,
        // the next four (0.842 to 0.684) the second, and the rest from 0.632 down the third.
        const auto colour = juce::Colour (segLevel > 0.85f ? 0xffff2090 : (segLevel > 0.65f ? 0xffffff00 : 0xffbb44ff));

        // Segments are 0.0526 apart, so a peak midway between two marks both; the 0.01 floor hides
        // the marker while silent.
        if (std::abs (segLevel - peakLevel) < 0.05f && peakLevel > 0.01f)
        {
            // The peak marker is a pixel wider on each side than a normal segment.
            g.setColour (colour);
            g.fillRoundedRectangle (0.0f, y, w, segH - 1.5f, 1.0f);
        }
        else
        {
            // Segments at or below the smoothed level take the high alpha, the rest the low one.
            g.setColour (colour.withAlpha ((juce::uint8) (segLevel <= displayLevel ? 0xe6 : 0x0a)));
            g.fillRoundedRectangle (1.0f, y, w - 2.0f, segH - 1.5f, 1.0f);
        }
    }

    g.setColour (juce::Colour (0x26bb44ff));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 2.0f, 0.5f);
}
