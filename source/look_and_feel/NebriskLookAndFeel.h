#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark purple terminal look: draws the knobs, the glitch switch, the combo boxes and their
    popup menus, and owns the editor's one font function. Everything else falls back to
    LookAndFeel_V4, tinted by the colours set here and on the controls. */
class NebriskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NebriskLookAndFeel();
    ~NebriskLookAndFeel() override;

    /** The platform's default monospaced face at the given height; style is a juce::Font style
        flag, of which only bold is honoured. A new font on every call. */
    static juce::Font monoFont (float size, int style);

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NebriskLookAndFeel)
};
