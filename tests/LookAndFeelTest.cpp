/*
 * Tests the custom look and feel by rendering its drawing calls or whole components into images
 * and sampling pixels against expected colours. Covered are the monospaced font it resolves, the
 * rotary knob's ticks, value arc and pointer, the glitch toggle switch, the combo box arrow when
 * the box or its parent is disabled, and popup menu items and background. Fixtures that attach the
 * look and feel to a component detach it again once the test is done.
 */
#include "helpers/GuiTestHelpers.h"
#include "look_and_feel/NebriskLookAndFeel.h"

#include <cmath>
#include <functional>

namespace
{
// The expected face fill of the off switch and the combo box, and the background that popup items
// are rendered onto.
const juce::Colour faceOff (0xff08000f);
const juce::Colour accent (0xffbb44ff);

// A pixel counts as ink when any colour channel differs from the background by more than 40.
bool isInk (juce::Colour c, juce::Colour background)
{
    return channelDistance (c, background) > 40;
}
} // namespace

//==============================================================================
TEST (MonoFont, ResolvesAMonospacedFaceWithGlyphs)
{
    for (const auto style : {(int) juce::Font::plain, (int) juce::Font::bold})
    {
        const auto font = NebriskLookAndFeel::monoFont (14.0f, style);
        const auto family = font.getTypefacePtr()->getName();

        // A family name equal to the generic monospaced placeholder would mean no real installed
        // face was resolved.
        EXPECT_TRUE (family.isNotEmpty() && family != juce::Font::getDefaultMonospacedFontName())
            << "no installed face behind the default monospaced name, got '" << family << "'";
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FALSE (font.isUnderlined());
        EXPECT_EQ (font.isBold(), style == juce::Font::bold) << "style " << style;

        // In a monospaced face four narrow letters are as wide as four wide ones, to within 0.01.
        const auto narrow = font.getStringWidthFloat ("iiii");
        const auto wide = font.getStringWidthFloat ("MMMM");
        EXPECT_GT (narrow, 0.0f) << family << " has no glyphs";
        EXPECT_NEAR (narrow, wide, 0.01f) << family << " is not monospaced";
    }
}

TEST (MonoFont, BoldDrawsHeavierThanPlain)
{
    // Counts pixels brighter than half in white text drawn on black.
    const auto inkCount = [] (int style)
    {
        auto image = renderWith (200, 30, juce::Colours::black,
                                 [style] (juce::Graphics& g)
                                 {
                                     g.setColour (juce::Colours::white);
                                     g.setFont (NebriskLookAndFeel::monoFont (14.0f, style));
                                     g.drawText ("GLITCH://ON", 0, 0, 200, 30, juce::Justification::centred);
                                 });
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    };

    // Bold must light more than 10 % more pixels than plain; the bound uses integer arithmetic.
    EXPECT_GT (inkCount (juce::Font::bold), inkCount (juce::Font::plain) * 11 / 10);
}

//==============================================================================
// Knob drawn in a 100 x 100 box: radius 42 around (50, 50), over JUCE's default rotary range.
class RotaryKnob : public ::testing::Test
{
protected:
    NebriskLookAndFeel lnf;
    juce::Slider slider;
    // Initialised after the slider, which is declared first, and taken from its default rotary
    // range.
    const float start = slider.getRotaryParameters().startAngleRadians;
    const float end = slider.getRotaryParameters().endAngleRadians;
    static constexpr float radius = 42.0f;

    juce::Image draw (float position)
    {
        return renderWith (100, 100, juce::Colours::black,
                           [&] (juce::Graphics& g)
                           { lnf.drawRotarySlider (g, 0, 0, 100, 100, position, start, end, slider); });
    }

    // Angles run clockwise from the top, so x grows with sin and y shrinks with cos, because
    // screen y points down; t = 0 lands at the start angle.
    juce::Point<int> at (float t, float distance) const
    {
        const auto a = start + t * (end - start);
        return {juce::roundToInt (50.0f + distance * std::sin (a)), juce::roundToInt (50.0f - distance * std::cos (a))};
    }

    // Just inside the track, where only the tick itself draws solid purple.
    static float tickRed (const juce::Image& image, juce::Point<int> p)
    {
        // Takes the highest red over a 3 x 3 area so that rounding of the sample point cannot miss
        // a thin tick.
        return maxOver (image, {p.x - 1, p.y - 1, 3, 3}, [] (juce::Colour c) { return c.getRed(); });
    }
};

TEST_F (RotaryKnob, LightsTheTicksUpToItsPosition)
{
    struct Case
    {
        float position;
        int litTicks;
    };

    // Ticks sit at t = 0, 0.1, ..., 1; at position 0.55 ticks 0 to 5 are at or below it, giving 6
    // lit ticks, and at position 0 only the first tick lights.
    for (const auto c : {Case{0.0f, 1}, Case{0.55f, 6}, Case{1.0f, 11}})
    {
        const auto image = draw (c.position);
        saveRender (image, "Knob_" + juce::String (c.position, 2));

        for (int i = 0; i <= 10; ++i)
        {
            const auto red = tickRed (image, at ((float) i / 10.0f, radius - 2.5f));
            if (i < c.litTicks)
                EXPECT_GT (red, 150.0f) << "tick " << i << " should be lit at position " << c.position;
            else
                EXPECT_TRUE (red > 8.0f && red < 60.0f)
                    << "tick " << i << " should be faint at position " << c.position << ", red " << red;
        }
    }
}

TEST_F (RotaryKnob, ValueArcCoversTheTrackUpToThePosition)
{
    // 0.75 lies midway between ticks 7 and 8, so the sample catches only the arc and no tick.
    const auto between7and8 = 0.75f;
    const auto arcRed = [&] (float position) { return tickRed (draw (position), at (between7and8, radius)); };

    EXPECT_GT (arcRed (1.0f), 150.0f) << "a full knob's arc covers the whole track";
    EXPECT_LT (arcRed (0.0f), 40.0f) << "an empty knob shows only the faint track";
    EXPECT_LT (arcRed (0.55f), 40.0f) << "the arc stops at the knob's position";
}

TEST_F (RotaryKnob, PointerIsCyanAlongTheValueAngle)
{
    for (const auto position : {0.0f, 0.55f, 1.0f})
    {
        const auto image = draw (position);
        const auto p = at (position, radius * 0.5f);
        const auto cyan = maxOver (image, {p.x - 1, p.y - 1, 3, 3},
                                   [] (juce::Colour c) { return juce::jmin (c.getGreen(), c.getBlue()) - c.getRed(); });
        EXPECT_GT (cyan, 200.0f) << "no cyan pointer half-way out at position " << position;
    }
}

//==============================================================================
class GlitchSwitch : public ::testing::Test
{
protected:
    NebriskLookAndFeel lnf;
    juce::ToggleButton button;

    void SetUp() override
    {
        button.setLookAndFeel (&lnf);
        button.setSize (180, 36);
    }
    // Detaches the look and feel that SetUp attached.
    void TearDown() override { button.setLookAndFeel (nullptr); }

    // Calls the drawing method directly so that the hover and press flags can be forced, which a
    // component render does not do.
    juce::Image draw (bool highlighted = false, bool down = false)
    {
        return renderWith (180, 36, juce::Colours::black,
                           [&] (juce::Graphics& g) { lnf.drawToggleButton (g, button, highlighted, down); });
    }

    static int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> predicate)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    static bool isPinkText (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() > 100; }
    static bool isPurpleText (juce::Colour c) { return c.getBlue() > 80 && c.getBlue() > c.getRed(); }
};

TEST_F (GlitchSwitch, OffShowsDimPurpleCaptionOnDarkFace)
{
    button.setToggleState (false, juce::dontSendNotification);
    const auto image = renderComponent (button);
    saveRender (image, "GlitchSwitch_off");

    // x = 8 lies inside the face, and x = 0 on the same row lies outside it, where an off switch
    // leaves the background untouched.
    EXPECT_TRUE (pixelNear (image, 8, 18, faceOff));
    EXPECT_TRUE (pixelNear (image, 0, 18, juce::Colours::black)) << "no glow when off";
    EXPECT_GT (countPixels (image, isPurpleText), 40);
    EXPECT_EQ (countPixels (image, isPinkText), 0);
}

TEST_F (GlitchSwitch, OnShowsBrightPinkCaptionWithGlow)
{
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = renderComponent (button);
    saveRender (image, "GlitchSwitch_on");

    // When on, the face is a translucent pink over black, and the glow lifts red just past the
    // face at x = 0.
    EXPECT_TRUE (pixelNear (image, 8, 18, over (juce::Colours::black, juce::Colour (0x26ff2090))));
    EXPECT_GT (image.getPixelAt (0, 18).getRed(), 3) << "the outer glow reaches past the face";
    EXPECT_GT (countPixels (image, isPinkText), 40);
}

TEST_F (GlitchSwitch, IgnoresButtonTextHoverAndPress)
{
    for (const auto on : {false, true})
    {
        button.setToggleState (on, juce::dontSendNotification);
        button.setButtonText ({});
        const auto plain = draw();
        button.setButtonText ("SOMETHING ELSE");
        // The caption text is changed together with the hover and press flags, and the render must
        // still match pixel for pixel.
        const auto hoveredAndDown = draw (true, true);

        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                ASSERT_EQ (plain.getPixelAt (x, y), hoveredAndDown.getPixelAt (x, y))
                    << "at (" << x << ", " << y << ") with the switch " << (on ? "on" : "off");
    }
}

//==============================================================================
TEST (ComboBoxLook, ArrowDimsWhenTheBoxOrAParentIsDisabled)
{
    NebriskLookAndFeel lnf;
    juce::Component parent;
    juce::ComboBox box;
    parent.setLookAndFeel (&lnf);
    parent.setSize (200, 28);
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 200, 28);
    box.addItemList ({"LOWPASS", "HIGHPASS"}, 1);
    box.setSelectedId (1, juce::dontSendNotification);

    // The arrow's centre: x = (200 - 26) + 10, just above mid-height.
    const int ax = 184, ay = 13;
    // The disabled arrow is the accent purple drawn translucently over the face colour.
    const auto dimArrow = over (faceOff, juce::Colour (0x4cbb44ff));

    struct Case
    {
        const char* name;
        bool boxEnabled;
        bool parentEnabled;
        juce::Colour arrow;
    };
    // The third case disables only the parent, so the arrow must follow the effective enabled
    // state, which includes the parent's.
    for (const auto& c : {Case{"enabled", true, true, accent}, Case{"box_disabled", false, true, dimArrow},
                          Case{"parent_disabled", true, false, dimArrow}})
    {
        box.setEnabled (c.boxEnabled);
        parent.setEnabled (c.parentEnabled);
        const auto image = renderComponent (parent);
        saveRender (image, juce::String ("ComboBox_") + c.name);

        EXPECT_TRUE (pixelNear (image, ax, ay, c.arrow, 8)) << c.name;
        // The face colour stays the same in all three states.
        EXPECT_TRUE (pixelNear (image, 100, 2, faceOff, 3)) << c.name << ": face";
    }

    parent.setLookAndFeel (nullptr);
}

//==============================================================================
class PopupMenuLook : public ::testing::Test
{
protected:
    NebriskLookAndFeel lnf;

    // Renders one item with no separator, submenu, shortcut text, icon or colour override.
    juce::Image item (const juce::String& text, bool active, bool highlighted, bool ticked)
    {
        return renderWith (220, 24, faceOff,
                           [&] (juce::Graphics& g) {
                               lnf.drawPopupMenuItem (g, {0, 0, 220, 24}, false, active, highlighted, ticked, false,
                                                      text, {}, nullptr, nullptr);
                           });
    }

    // True when any pixel in column x differs from the face colour as ink.
    static bool columnHasInk (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (isInk (image.getPixelAt (x, y), faceOff))
                return true;
        return false;
    }
};

TEST_F (PopupMenuLook, TickedItemStartsWithAMarker)
{
    // In a monospaced font the width of "M" is one character cell.
    const auto cell = juce::roundToInt (lnf.getPopupMenuFont().getStringWidthFloat ("M"));
    const auto ticked = item ("LOWPASS", true, false, true);
    saveRender (ticked, "PopupItem_ticked");

    // The marker takes the first character cell; the item text follows two cells on.
    bool markerInk = false;
    // The text starts at x = 10; the marker is searched across its first cell, the blank is
    // sampled in the middle of the second cell and the text in the middle of the third.
    for (int x = 10; x < 10 + cell - 1; ++x)
        markerInk = markerInk || columnHasInk (ticked, x);
    EXPECT_TRUE (markerInk) << "no '>' marker on the ticked item";
    EXPECT_FALSE (columnHasInk (ticked, 10 + cell + cell / 2)) << "the blank after the marker has ink";
    EXPECT_TRUE (columnHasInk (ticked, 10 + 2 * cell + cell / 2)) << "no item text after the marker";
}

TEST_F (PopupMenuLook, HighlightBandOnlyOnActiveItems)
{
    const auto band = over (faceOff, juce::Colour (0x26bb44ff));
    const auto isCyan = [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() > 200 && c.getRed() < 80; };

    const auto highlighted = item ("HIGHPASS", true, true, false);
    saveRender (highlighted, "PopupItem_highlighted");
    EXPECT_TRUE (pixelNear (highlighted, 2, 2, band));
    // Scores 1 when any pixel in the image is cyan.
    EXPECT_GT (maxOver (highlighted, highlighted.getBounds(), [&] (juce::Colour c) { return isCyan (c) ? 1 : 0; }), 0)
        << "highlighted text is cyan";

    const auto inactiveHighlighted = item ("HIGHPASS", false, true, false);
    // Being inactive overrides the highlight flag, so the corner keeps the plain face colour.
    EXPECT_TRUE (pixelNear (inactiveHighlighted, 2, 2, faceOff)) << "an inactive item never gets the band";

    const auto active = item ("HIGHPASS", true, false, false);
    const auto inactive = item ("HIGHPASS", false, false, false);
    const auto red = [] (juce::Colour c) { return c.getRed(); };
    // Inactive text must keep its red channel below 90, active text must lift it above 170.
    EXPECT_GT (maxOver (active, active.getBounds(), red), 170.0f) << "active text in full purple";
    EXPECT_LT (maxOver (inactive, inactive.getBounds(), red), 90.0f) << "inactive text is dimmed";
}

TEST (PopupMenuBackgroundLook, DarkFillWithFaintOutline)
{
    NebriskLookAndFeel lnf;
    const auto image = renderWith (100, 50, juce::Colours::black,
                                   [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, 100, 50); });

    // On screen: the near-black purple fill, and a dull violet edge (the palette's purple at 30 %).
    const juce::Colour edge (0xff3d1456);
    EXPECT_TRUE (pixelNear (image, 50, 25, juce::Colour (0xff08000f)));
    EXPECT_TRUE (pixelNear (image, 0, 25, edge));
    EXPECT_TRUE (pixelNear (image, 99, 49, edge));
    // The inner pixel next to the left edge already has the fill colour.
    EXPECT_TRUE (pixelNear (image, 1, 25, juce::Colour (0xff08000f))) << "the edge is one pixel wide";
}
