/*
 * Animates a translucent screen effect over the editor. A 33 ms timer moves the rolling band down,
 * draws a new flicker level, starts or fades a noise burst, and asks for a repaint. Paint draws,
 * in order, scan lines, the band, the flicker wash, a centre glow, any noise bars and a vignette,
 * all from those three values. The component takes no mouse clicks for itself or its children.
 */
#include "CRTOverlay.h"

#include <cmath>

CRTOverlay::CRTOverlay()
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

CRTOverlay::~CRTOverlay() = default;

void CRTOverlay::timerCallback()
{
    // The band moves 2 px per tick. Once it is 160 px past the bottom it wraps back to -40, so it
    // spends some ticks off screen before it starts again.
    scanBarY += 2.0f;
    if (scanBarY > (float) getHeight() + 160.0f)
        scanBarY = -40.0f;

    // The flicker lies in [0.8, 1.2), so the wash alpha in paint stays between about 0.0064 and
    // 0.0096.
    flicker = 0.8f + 0.4f * random.nextFloat();

    // A noise burst starts on about one tick in 25, then fades.
    if (random.nextFloat() < 0.04f)
        noiseAmount = 0.3f + 0.5f * random.nextFloat();
    else
        noiseAmount *= 0.8f;

    repaint();
}

void CRTOverlay::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float) w;
    const auto hf = (float) h;
    const auto bounds = getLocalBounds().toFloat();

    // Scan lines: a dark row, a faint purple row, an untouched row
    g.setColour (juce::Colour (0x24000000));
    // The scan-line pattern repeats every three rows: rows 0, 3, 6… are dark, rows 1, 4, 7… are
    // purple, and rows 2, 5, 8… are left as they are.
    for (int y = 0; y < h; y += 3)
        g.fillRect (0, y, w, 1);
    g.setColour (juce::Colour (0x017722cc));
    for (int y = 1; y < h; y += 3)
        g.fillRect (0, y, w, 1);

    // Rolling band, brightest 40 px below barY
    const auto barY = std::fmod (scanBarY, hf + 120.0f) - 40.0f;
    // The gradient spans barY - 20 to barY + 100, so the stops at 0.4, 0.5 and 0.6 sit 28, 40 and
    // 52 px below barY. For example, with h = 300 and scanBarY = 500, fmod gives 80 and barY = 40.
    juce::ColourGradient band (juce::Colour (0x00ffffff), 0.0f, barY - 20.0f, juce::Colour (0x00ffffff), 0.0f,
                               barY + 100.0f, false);
    band.addColour (0.4, juce::Colour (0x037722cc));
    band.addColour (0.5, juce::Colour (0x08ffffff));
    band.addColour (0.6, juce::Colour (0x037722cc));
    g.setGradientFill (band);
    g.fillRect (juce::Rectangle<float> (0.0f, barY - 20.0f, wf, 120.0f));

    // Flicker wash
    g.setColour (juce::Colours::white.withAlpha (flicker * 0.008f));
    g.fillRect (bounds);

    // Centre glow
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x057722cc), wf / 2.0f, hf / 2.0f, juce::Colour (0x007722cc),
                                             0.0f, 0.0f, true));
    g.fillRect (bounds);

    // Noise bars, fresh on every paint of a burst
    if (noiseAmount > 0.01f && h > 0)
    {
        // The bound is drawn again on each check, so a paint always draws at least one bar and at
        // most three. The h > 0 test above keeps nextInt (h) from being given zero.
        for (int i = 0; i <= random.nextInt (3); ++i)
        {
            const auto y = random.nextInt (h);
            g.setColour (juce::Colour (0xffbb44ff).withAlpha (noiseAmount * 0.1f));
            const auto thickness = 1 + random.nextInt (2);
            g.fillRect (0, y, w, thickness);
        }
    }

    // Vignette
    juce::ColourGradient vignette (juce::Colour (0x00000000), wf / 2.0f, hf / 2.0f, juce::Colour (0x8c000000), 0.0f,
                                   0.0f, true);
    // The vignette is radial from the centre out to the corner: clear up to 65% of that distance,
    // then darkening toward the corner's alpha.
    vignette.addColour (0.65, juce::Colour (0x00000000));
    vignette.addColour (0.9, juce::Colour (0x33000000));
    g.setGradientFill (vignette);
    g.fillRect (bounds);
}
