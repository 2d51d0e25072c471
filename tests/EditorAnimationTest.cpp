/*
 * Tests the editor's timer-driven animation and its painted background. The checks cover the 33 ms
 * timers, cursor blinking, the seamless scrolling banner, meter feeding, caption extents, and
 * whether each child shows in the full render. paintBackground renders only the editor's own paint
 * into an image, so children do not hide what is checked. Full renders come from renderComponent.
 * Instead of waiting on real timers, the tests call timerCallback by hand or write the banner
 * offset through GuiProbe. Pixels are judged with a loose purple-ink test, channelDistance or
 * pixelNear.
 */
#include "helpers/EditorFixture.h"

#include <cmath>

namespace
{
// Editor width and height at 100 %, as the layout test asserts.
constexpr int W = 820;
constexpr int H = 700;

/** The editor's own layer alone, without the children over it. */
juce::Image paintBackground (RavokDistortionEditor& editor)
{
    // Paints into a W×H image that starts out black.
    return renderWith (W, H, juce::Colours::black, [&] (juce::Graphics& g) { editor.paint (g); });
}

bool isPurpleInk (juce::Colour c)
{
    // A loose threshold, so that faint anti-aliased edges of the purple text still count as ink.
    return c.getRed() > 35 && c.getBlue() > 50;
}

int rightmostInk (const juce::Image& image, juce::Rectangle<int> area, int minRed)
{
    // Scans columns from right to left and returns the first column with any pixel whose red
    // exceeds minRed, or -1 if there is none. Here it finds where the title ends.
    for (int x = area.getRight() - 1; x >= area.getX(); --x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getRed() > minRed)
                return x;
    return -1;
}

// Must match the editor's banner text character for character, because the renders compare it
// pixel by pixel.
const juce::String bannerText = ">>> NEBRISK TESSIT SYNDICATE  //  DIST | FILTER | GLITCH SEQUENCER  //  "
                                "CLICK GRID TO PLACE EFFECTS  //  SYNCS TO HOST TEMPO  ///  ";
} // namespace

TEST_F (EditorFixture, EveryTimerTicksEvery33Ms)
{
    EXPECT_EQ (editor->getTimerInterval(), 33);
    EXPECT_EQ (GuiProbe::grid (*editor).getTimerInterval(), 33);
    EXPECT_EQ (GuiProbe::overlay (*editor).getTimerInterval(), 33);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (GuiProbe::meter (*editor, i).getTimerInterval(), 33) << "meter " << i;
}

TEST_F (EditorFixture, CursorHidesAfter15TicksAndReturnsAfter30)
{
    // The title band: rows 5 to 48 across the full width.
    const juce::Rectangle<int> titleArea (0, 5, W, 44);
    const auto withCursor = rightmostInk (paintBackground (*editor), titleArea, 150);

    // The cursor is visible for ticks 1 to 14, hidden for ticks 15 to 29, and back at tick 30. It
    // toggles every 15 ticks.
    for (int tick = 1; tick <= 30; ++tick)
    {
        editor->timerCallback();
        const auto expectVisible = tick < 15 || tick >= 30;
        ASSERT_EQ (GuiProbe::cursorVisible (*editor), expectVisible) << "after " << tick << " ticks";

        if (tick == 15)
        {
            const auto without = rightmostInk (paintBackground (*editor), titleArea, 150);
            // Losing the cursor must pull the title's rightmost ink more than 4 px to the left.
            EXPECT_LT (without, withCursor - 4) << "the title still ends in a cursor";
        }
    }
    EXPECT_EQ (rightmostInk (paintBackground (*editor), titleArea, 150), withCursor);
}

TEST_F (EditorFixture, BannerScrollsLeftWithoutASeam)
{
    // Measured with the same font and size the banner is drawn in.
    const auto textWidth = NebriskLookAndFeel::monoFont (11.0f, juce::Font::plain).getStringWidthFloat (bannerText);
    ASSERT_GT (textWidth, (float) W / 2.0f) << "the banner text is measured too short";

    const auto bannerAt = [&] (float offset)
    {
        // Writes the offset directly, so painting happens without the timer advancing it.
        GuiProbe::bannerOffset (*editor) = offset;
        return paintBackground (*editor);
    };
    const auto atZero = bannerAt (0.0f);
    const auto atOneWidth = bannerAt (textWidth);
    const auto atHalf = bannerAt (textWidth / 2.0f);
    const juce::Rectangle<int> band (3, H - 24, W - 6, 20);

    // An offset of one full text width must paint exactly like offset 0 in the band. The text
    // repeats end to end, so wrapping shows no seam.
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ (atZero.getPixelAt (x, y), atOneWidth.getPixelAt (x, y)) << "seam at (" << x << ", " << y << ")";

    // Half a width on, the text stands where the start's text stood half a width further right.
    const auto shift = (int) (textWidth / 2.0f);
    // For each pixel in the band at half a width, compares whether it is ink with the zero-offset
    // image shift px to the right. Up to 1 % of inked pixels may disagree, which allows for
    // anti-aliasing at fractional positions.
    int mismatches = 0, inked = 0;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x + shift < band.getRight(); ++x)
        {
            const auto moved = isPurpleInk (atHalf.getPixelAt (x, y));
            inked += moved ? 1 : 0;
            mismatches += moved != isPurpleInk (atZero.getPixelAt (x + shift, y)) ? 1 : 0;
        }
    EXPECT_GT (inked, 200) << "no banner text drawn";
    EXPECT_LE (mismatches, inked / 100) << "the banner at half a width is not the start shifted left by " << shift;

    editor->timerCallback();
    // Starting from half a width, one tick moves the banner on by 0.8 px.
    EXPECT_FLOAT_EQ (GuiProbe::bannerOffset (*editor), textWidth / 2.0f + 0.8f);
}

TEST_F (EditorFixture, BannerReadsItsTextAtRest)
{
    const auto image = paintBackground (*editor);

    // The banner line alone, in its font and colour, where the band shows it before any scroll.
    const auto font = NebriskLookAndFeel::monoFont (11.0f, juce::Font::plain);
    const auto width = font.getStringWidthFloat (bannerText);
    // Draws only the band, filled dark, with the text written twice side by side from x 0. The
    // 2.5-width box keeps drawText from cutting the pair short.
    const auto expected = renderWith (W, H, juce::Colours::black,
                                      [&] (juce::Graphics& g)
                                      {
                                          g.setColour (juce::Colour (0xee000005));
                                          g.fillRect (0, H - 26, W, 26);
                                          g.setFont (font);
                                          g.setColour (juce::Colour (0x66bb44ff));
                                          g.drawText (bannerText + bannerText, 0, H - 24, (int) (2.5f * width), 20,
                                                      juce::Justification::centredLeft, false);
                                      });

    // Inside the frame the two differ only by the backdrop showing faintly through the band.
    int inked = 0, wrong = 0;
    // Rows H-24 to H-5, inside a 3 px frame at each side. Any channel distance above 8 counts as
    // wrong.
    for (int y = H - 24; y < H - 4; ++y)
        for (int x = 3; x < W - 3; ++x)
        {
            inked += isPurpleInk (expected.getPixelAt (x, y)) ? 1 : 0;
            wrong += channelDistance (image.getPixelAt (x, y), expected.getPixelAt (x, y)) > 8 ? 1 : 0;
        }
    EXPECT_GT (inked, 1000) << "the expected banner line has no ink";
    EXPECT_EQ (wrong, 0) << "the banner does not read \"" << bannerText << "\"";
}

TEST_F (EditorFixture, TimerFeedsEachMeterItsOwnLevel)
{
    // Four distinct levels, so a meter wired to the wrong source shows up.
    const float levels[] = {0.11f, 0.22f, 0.33f, 0.44f};
    processor->inputLevelL.store (levels[0]);
    processor->inputLevelR.store (levels[1]);
    processor->outputLevelL.store (levels[2]);
    processor->outputLevelR.store (levels[3]);

    editor->timerCallback();

    const char* names[] = {"inputMeterL", "inputMeterR", "outputMeterL", "outputMeterR"};
    // Exact equality: one tick must copy each stored level to its meter unchanged.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (GuiProbe::meter (*editor, i).level, levels[i]) << names[i];
}

TEST_F (EditorFixture, CaptionsEndWhereTheirBoxesEnd)
{
    const auto image = paintBackground (*editor);
    const auto inkIn = [&] (juce::Rectangle<int> area)
    { return maxOver (image, area, [] (juce::Colour c) { return isPurpleInk (c) ? 1 : 0; }) > 0; };
    const auto cyanIn = [&] (juce::Rectangle<int> area)
    { return maxOver (image, area, [] (juce::Colour c) { return c.getGreen() > 60 && c.getRed() < 30 ? 1 : 0; }) > 0; };

    // The version caption must have ink in x 770 to 809 and none from x 811 on.
    EXPECT_TRUE (inkIn ({770, 4, 40, 14})) << "no version caption";
    EXPECT_FALSE (inkIn ({811, 4, 5, 14})) << "the version caption runs past 10 px from the right";
    // The OUT caption is detected by a cyan test (green above 60, red below 30) and must stop
    // short of the last 7 columns.
    EXPECT_TRUE (cyanIn ({W - 42, 56, 34, 16})) << "no OUT caption";
    EXPECT_FALSE (cyanIn ({W - 7, 60, 4, 10})) << "the OUT caption runs past 8 px from the right";
    EXPECT_TRUE (cyanIn ({8, 56, 32, 16})) << "no IN caption";

    // A backdrop grid line at (16, 300), with the plain backdrop colour one pixel down and to the
    // right of it.
    EXPECT_TRUE (pixelNear (image, 16, 300, juce::Colour (0xff120820))) << "backdrop grid line";
    EXPECT_TRUE (pixelNear (image, 17, 301, juce::Colour (0xff030008))) << "backdrop";
}

// The finished picture, overlay included: every control and display shows through to the user.
TEST_F (EditorFixture, EveryChildShowsInTheFinishedPicture)
{
    // A full render, with children and overlay drawn.
    const auto full = renderComponent (*editor);
    saveRender (full, "Editor");

    for (const auto& [name, child] : GuiProbe::children (*editor))
    {
        // The overlay covers the whole editor and is skipped.
        if (child == &GuiProbe::overlay (*editor))
            continue;

        // Hides one child, renders again, and shows it again before the next child is tried.
        child->setVisible (false);
        const auto without = renderComponent (*editor);
        child->setVisible (true);

        const auto area = child->getBoundsInParent();
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += channelDistance (full.getPixelAt (x, y), without.getPixelAt (x, y)) > 16 ? 1 : 0;

        // At least 20 pixels inside the child's bounds must differ by more than 16 from the render
        // without it.
        EXPECT_GE (changed, 20) << name << " does not show in the editor";
    }
}
