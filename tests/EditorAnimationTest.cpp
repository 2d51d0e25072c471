#include "helpers/EditorFixture.h"

#include <cmath>

namespace
{
constexpr int W = 820;
constexpr int H = 700;

/** The editor's own layer alone, without the children over it. */
juce::Image paintBackground (RavokDistortionEditor& editor)
{
    return renderWith (W, H, juce::Colours::black, [&] (juce::Graphics& g) { editor.paint (g); });
}

bool isPurpleInk (juce::Colour c)
{
    return c.getRed() > 35 && c.getBlue() > 50;
}

int rightmostInk (const juce::Image& image, juce::Rectangle<int> area, int minRed)
{
    for (int x = area.getRight() - 1; x >= area.getX(); --x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getRed() > minRed)
                return x;
    return -1;
}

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
    const juce::Rectangle<int> titleArea (0, 5, W, 44);
    const auto withCursor = rightmostInk (paintBackground (*editor), titleArea, 150);

    for (int tick = 1; tick <= 30; ++tick)
    {
        editor->timerCallback();
        const auto expectVisible = tick < 15 || tick >= 30;
        ASSERT_EQ (GuiProbe::cursorVisible (*editor), expectVisible) << "after " << tick << " ticks";

        if (tick == 15)
        {
            const auto without = rightmostInk (paintBackground (*editor), titleArea, 150);
            EXPECT_LT (without, withCursor - 4) << "the title still ends in a cursor";
        }
    }
    EXPECT_EQ (rightmostInk (paintBackground (*editor), titleArea, 150), withCursor);
}

TEST_F (EditorFixture, BannerScrollsLeftWithoutASeam)
{
    const auto textWidth = NebriskLookAndFeel::monoFont (11.0f, juce::Font::plain).getStringWidthFloat (bannerText);
    ASSERT_GT (textWidth, (float) W / 2.0f) << "the banner text is measured too short";

    const auto bannerAt = [&] (float offset)
    {
        GuiProbe::bannerOffset (*editor) = offset;
        return paintBackground (*editor);
    };
    const auto atZero = bannerAt (0.0f);
    const auto atOneWidth = bannerAt (textWidth);
    const auto atHalf = bannerAt (textWidth / 2.0f);
    const juce::Rectangle<int> band (3, H - 24, W - 6, 20);

    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ (atZero.getPixelAt (x, y), atOneWidth.getPixelAt (x, y)) << "seam at (" << x << ", " << y << ")";

    // Half a width on, the text stands where the start's text stood half a width further right.
    const auto shift = (int) (textWidth / 2.0f);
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
    EXPECT_FLOAT_EQ (GuiProbe::bannerOffset (*editor), textWidth / 2.0f + 0.8f);
}

TEST_F (EditorFixture, TimerFeedsEachMeterItsOwnLevel)
{
    const float levels[] = {0.11f, 0.22f, 0.33f, 0.44f};
    processor->inputLevelL.store (levels[0]);
    processor->inputLevelR.store (levels[1]);
    processor->outputLevelL.store (levels[2]);
    processor->outputLevelR.store (levels[3]);

    editor->timerCallback();

    const char* names[] = {"inputMeterL", "inputMeterR", "outputMeterL", "outputMeterR"};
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

    EXPECT_TRUE (inkIn ({770, 4, 40, 14})) << "no version caption";
    EXPECT_FALSE (inkIn ({811, 4, 5, 14})) << "the version caption runs past 10 px from the right";
    EXPECT_TRUE (cyanIn ({W - 42, 56, 34, 16})) << "no OUT caption";
    EXPECT_FALSE (cyanIn ({W - 7, 60, 4, 10})) << "the OUT caption runs past 8 px from the right";
    EXPECT_TRUE (cyanIn ({8, 56, 32, 16})) << "no IN caption";

    EXPECT_TRUE (pixelNear (image, 16, 300, juce::Colour (0xff120820))) << "backdrop grid line";
    EXPECT_TRUE (pixelNear (image, 17, 301, juce::Colour (0xff030008))) << "backdrop";
}

TEST_F (EditorFixture, RendersAtRest)
{
    saveRender (renderComponent (*editor), "Editor");
}
