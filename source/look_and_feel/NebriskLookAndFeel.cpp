/*
 * Paints the plug-in's own controls with literal colours. The colour IDs the constructor sets are
 * for the stock V4 drawing, since these overrides never look them up. Glows come from stroking or
 * filling the same shape several times, widest first, so the sharp line is drawn last and sits on
 * top. All text goes through monoFont.
 */
#include "NebriskLookAndFeel.h"

#include <cmath>

NebriskLookAndFeel::NebriskLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff08000f));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x80bb44ff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffbb44ff));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffbb44ff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff08000f));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffbb44ff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x26bb44ff));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff00ffee));
}

NebriskLookAndFeel::~NebriskLookAndFeel() = default;

// Only bit 1 of style, juce::Font::bold, picks the face; italic and underline are dropped.
juce::Font NebriskLookAndFeel::monoFont (float size, int style)
{
    // JUCE 7 has no FontOptions: the name/style/height constructor resolves the same face.
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), (style & 1) != 0 ? "Bold" : "Regular", size);
}

void NebriskLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    // This leaves a 2-pixel margin inside the button. Strokes are centred on the outline, so the
    // 8-pixel halo reaches past the margin and is cut at the button's edge.
    const auto r = button.getLocalBounds().toFloat().reduced (2.0f);

    g.setColour (juce::Colour (on ? 0x26ff2090 : 0xff08000f));
    g.fillRoundedRectangle (r, 4.0f);

    if (on)
    {
        g.setColour (juce::Colour (0x0fff2090));
        // Two halo strokes, 8 then 4 pixels wide, go down before the 1.5-pixel border.
        g.drawRoundedRectangle (r, 4.0f, 8.0f);
        g.setColour (juce::Colour (0x26ff2090));
        g.drawRoundedRectangle (r, 4.0f, 4.0f);
    }

    g.setColour (juce::Colour (on ? 0xffff2090 : 0x4cbb44ff));
    g.drawRoundedRectangle (r, 4.0f, 1.5f);

    // The switch shows its own caption, whatever text the button carries.
    g.setFont (monoFont (14.0f, juce::Font::bold));
    g.setColour (juce::Colour (on ? 0xffff2090 : 0x80bb44ff));
    g.drawText (on ? "GLITCH://ON" : "GLITCH://OFF", r, juce::Justification::centred);

    // When on, the caption is drawn a second time over itself in a second colour.
    if (on)
    {
        g.setColour (juce::Colour (0x26ffffff));
        g.drawText ("GLITCH://ON", r, juce::Justification::centred);
    }
}

void NebriskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xff08000f));
    g.setColour (juce::Colour (0x4cbb44ff));
    g.drawRect (0, 0, width, height, 1);
}

void NebriskLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                            bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                            const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isActive && isHighlighted)
    {
        g.setColour (juce::Colour (0x26bb44ff));
        g.fillRect (area);
    }

    // Text colour follows highlight first, even for an inactive item, then whether the item is
    // active. The fill behind is drawn only for an item that is both active and highlighted.
    g.setColour (juce::Colour (isHighlighted ? 0xff00ffee : (isActive ? 0xffbb44ff : 0x66bb44ff)));
    g.setFont (getPopupMenuFont());

    // Two blanks in place of the marker keep ticked and unticked items aligned.
    g.drawFittedText ((isTicked ? "> " : "  ") + text, area.reduced (10, 0), juce::Justification::centredLeft, 1);
}

juce::Font NebriskLookAndFeel::getPopupMenuFont()
{
    return monoFont (14.0f, juce::Font::plain);
}

void NebriskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const juce::Rectangle<float> b (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (juce::Colour (0xff08000f));
    g.fillRoundedRectangle (b, 3.0f);

    g.setColour (juce::Colour (0x0fbb44ff));
    g.drawRoundedRectangle (b, 3.0f, 4.0f);

    g.setColour (juce::Colour (0x66bb44ff));
    g.drawRoundedRectangle (b.reduced (0.5f), 3.0f, 1.0f);

    // The arrow is centred 16 pixels from the right edge and half way down, whatever the button's
    // own bounds.
    const auto cx = (float) (width - 26) + 10.0f;
    const auto cy = (float) height / 2.0f;
    juce::Path arrow;
    // This is a downward triangle 8 pixels wide and 5.5 high.
    arrow.addTriangle (cx - 4.0f, cy - 2.5f, cx + 4.0f, cy - 2.5f, cx, cy + 3.0f);
    g.setColour (juce::Colour (box.isEnabled() ? 0xffbb44ff : 0x4cbb44ff));
    g.fillPath (arrow);
}

juce::Font NebriskLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return monoFont (14.0f, juce::Font::plain);
}

void NebriskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto b = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (8.0f);
    // This is the largest radius fitting the bounds inset by 8 pixels, which leaves room for the
    // glow rings drawn out to r + 8.
    const auto r = juce::jmin (b.getWidth(), b.getHeight()) / 2.0f;
    const auto cx = b.getCentreX();
    const auto cy = b.getCentreY();
    // sliderPos is 0..1 along the rotary travel, so 0.5 points half way between the start and end
    // angles.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Angle 0 points straight up and angles grow clockwise, because y grows downward on screen.
    const auto pointAt = [cx, cy] (float angle, float distance)
    { return juce::Point<float> (cx + distance * std::sin (angle), cy - distance * std::cos (angle)); };

    const auto circle = [cx, cy] (float radius)
    { return juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };

    // Outer glow
    const std::pair<float, juce::uint32> glows[] = {
        {8.0f, 0x14bb44ff}, {6.0f, 0x0fbb44ff}, {4.0f, 0x0abb44ff}, {2.0f, 0x05bb44ff}};
    for (const auto& [extra, colour] : glows)
    {
        g.setColour (juce::Colour (colour));
        g.drawEllipse (circle (r + extra), 2.0f);
    }

    // Body
    g.setColour (juce::Colour (0xff030008));
    g.fillEllipse (circle (r));

    // Ticks: lit up to the knob's position
    for (int i = 0; i <= 10; ++i)
    {
        const auto t = (float) i / 10.0f;
        const auto a = rotaryStartAngle + t * (rotaryEndAngle - rotaryStartAngle);
        // There are eleven ticks, at tenths. t <= sliderPos lights the first tick even at 0, and
        // all eleven are lit only at the end.
        const auto lit = t <= sliderPos;
        g.setColour (juce::Colour (lit ? 0xffbb44ff : 0x1abb44ff));
        g.drawLine (juce::Line<float> (pointAt (a, r - 3.0f), pointAt (a, r + 2.0f)), lit ? 2.0f : 1.0f);
    }

    // Round caps and curved joins keep the stacked arcs' ends soft.
    const auto arcStroke = [] (float thickness)
    { return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    // Track
    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0x14bb44ff));
    g.strokePath (track, arcStroke (2.5f));

    // Value arc, widest glow first
    juce::Path valueArc;
    // The value arc runs from the start angle to toAngle, so at sliderPos 0 it has no length.
    valueArc.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, toAngle, true);
    const std::pair<float, juce::uint32> arcLayers[] = {
        {16.0f, 0x0abb44ff}, {8.0f, 0x1abb44ff}, {2.5f, 0xffbb44ff}, {1.0f, 0x40eeddff}};
    for (const auto& [thickness, colour] : arcLayers)
    {
        g.setColour (juce::Colour (colour));
        g.strokePath (valueArc, arcStroke (thickness));
    }

    // Pointer
    const juce::Line<float> pointer ({cx, cy}, pointAt (toAngle, 0.7f * r));
    // A wide stroke goes under a 2-pixel one, the same layering as the arcs.
    g.setColour (juce::Colour (0x2600ffee));
    g.drawLine (pointer, 6.0f);
    g.setColour (juce::Colour (0xff00ffee));
    g.drawLine (pointer, 2.0f);

    // Centre dot
    g.setColour (juce::Colour (0xffbb44ff));
    // The centre dot is two concentric fills, 3 and 1.5 pixels in radius.
    g.fillEllipse (circle (3.0f));
    g.setColour (juce::Colour (0x99eeddff));
    g.fillEllipse (circle (1.5f));
}
