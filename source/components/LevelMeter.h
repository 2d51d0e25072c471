#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical 20-segment bar meter: instant rise, 12 % fall per tick, and a peak marker that
    holds for 20 ticks and then sinks. Its owner stores a linear RMS level into `level`; the
    ballistics advance on the meter's own timer. Takes no mouse input. */
class LevelMeter : public juce::Component, public juce::Timer
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Written by the owner on the message thread, read on the next tick. */
    float level = 0.0f;

private:
    friend struct GuiProbe;

    float displayLevel = 0.0f;
    float peakLevel = 0.0f;
    int peakHoldTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
