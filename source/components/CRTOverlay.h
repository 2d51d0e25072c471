#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A transparent scan-line layer over the whole editor: scan lines, a rolling bright band, a
    flicker wash, a centre glow, rare noise bars and a vignette. Lets every mouse event through. */
class CRTOverlay : public juce::Component, public juce::Timer
{
public:
    CRTOverlay();
    ~CRTOverlay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    friend struct GuiProbe;

    float scanBarY = 0.0f;
    float flicker = 1.0f;
    float noiseAmount = 0.0f;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CRTOverlay)
};
