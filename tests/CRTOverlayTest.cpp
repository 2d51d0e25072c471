/*
 * Tests that CRTOverlay lets clicks through to the control beneath it, drives its scan bar,
 * flicker and noise bursts by one step per timerCallback, and paints scan lines, a vignette and
 * noise bars over flat grey. GuiProbe exposes its private animation state, so the tests call
 * timerCallback directly and need no running timer.
 */
#include "components/CRTOverlay.h"
#include "helpers/GuiProbe.h"
#include "helpers/GuiTestHelpers.h"

namespace
{
constexpr int overlayWidth = 820; // the editor's bounds
constexpr int overlayHeight = 700;
const juce::Colour grey (0xff808080);

/** Counts any press that reaches the overlay itself. */
struct CountingOverlay : CRTOverlay
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};
} // namespace

TEST (CRTOverlayMouse, ClicksReachTheControlBeneath)
{
    juce::Component parent;
    juce::TextButton button ("beneath");
    CountingOverlay overlay;
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    parent.setSize (300, 200);
    parent.addAndMakeVisible (button);
    parent.addAndMakeVisible (overlay);
    button.setBounds (parent.getLocalBounds());
    overlay.setBounds (parent.getLocalBounds());

    // Both start true, so the check fails unless getInterceptsMouseClicks sets both to false.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    ScopedDesktopWindow window (parent);
    MouseDriver mouse (window.peer());
    // The centre and two corners of the shared 300 x 200 area.
    for (const auto at : {juce::Point<int> (150, 100), juce::Point<int> (2, 2), juce::Point<int> (297, 197)})
        mouse.click (at);

    EXPECT_EQ (clicks, 3) << "clicks did not pass through the overlay";
    EXPECT_EQ (overlay.presses, 0);
}

TEST (CRTOverlayAnimation, ScanBarClimbsAndWrapsAtHeightPlus160)
{
    CRTOverlay overlay;
    overlay.setSize (overlayWidth, overlayHeight);
    auto& y = GuiProbe::scanBarY (overlay);

    // From 0 at 2 pixels a tick, 430 ticks reach 700 + 160 = 860. After the wrap to -40, it takes
    // 450 ticks to climb the 900 pixels back.
    for (int tick = 1; tick <= 430; ++tick)
        overlay.timerCallback();
    EXPECT_FLOAT_EQ (y, 860.0f);
    overlay.timerCallback();
    EXPECT_FLOAT_EQ (y, -40.0f) << "passing h + 160 restarts at -40";

    for (int tick = 1; tick <= 450; ++tick)
        overlay.timerCallback();
    EXPECT_FLOAT_EQ (y, 860.0f);
    overlay.timerCallback();
    EXPECT_FLOAT_EQ (y, -40.0f);
}

TEST (CRTOverlayAnimation, FlickerStaysInRangeAndNoiseBurstsAreRareAndFade)
{
    CRTOverlay overlay;
    overlay.setSize (overlayWidth, overlayHeight);
    GuiProbe::random (overlay).setSeed (42);

    int bursts = 0;
    for (int tick = 0; tick < 10000; ++tick)
    {
        const auto before = GuiProbe::noiseAmount (overlay);
        overlay.timerCallback();
        const auto after = GuiProbe::noiseAmount (overlay);
        const auto flicker = GuiProbe::flicker (overlay);
        ASSERT_TRUE (flicker >= 0.8f && flicker < 1.2f) << "flicker " << flicker;

        // A tick without a burst scales the previous amount by 0.8; a value starting at 0 stays 0
        // and also counts as no burst. Any other change is a new burst, whose strength must lie in
        // [0.3, 0.8).
        if (after == before * 0.8f)
            continue;
        ASSERT_TRUE (after >= 0.3f && after < 0.8f) << "burst strength " << after;
        ++bursts;
    }

    // About one tick in 25: 400 expected, with a standard deviation near 20.
    EXPECT_GT (bursts, 300);
    EXPECT_LT (bursts, 500);
}

//==============================================================================
class CRTOverlayPaint : public ::testing::Test
{
protected:
    CRTOverlay overlay;
    CRTOverlayPaint() { overlay.setSize (overlayWidth, overlayHeight); }
};

TEST_F (CRTOverlayPaint, DarkensEveryThirdRowAndTheCorners)
{
    // Grey 0x80 makes darkening measurable; column 410 is the horizontal centre.
    const auto image = renderComponent (overlay, grey);
    saveRender (image, "CRTOverlay_over_grey");

    // Row 300 is a scan line, row 302 is left alone; both near the centre, outside the vignette.
    const auto scanLine = image.getPixelAt (410, 300).getGreen();
    const auto clearRow = image.getPixelAt (410, 302).getGreen();
    // The scan line must be more than 10 levels darker than the untouched row.
    EXPECT_LT (scanLine + 10, clearRow) << "no visible scan line";
    EXPECT_NEAR (clearRow, 0x80, 3) << "an untouched row changed noticeably";

    // Near the corner the vignette must darken the grey by more than 40 levels.
    EXPECT_LT (image.getPixelAt (2, 2).getGreen() + 40, clearRow) << "no vignette in the corner";
}

TEST_F (CRTOverlayPaint, NoiseBarsOnlyDuringABurstAndFreshEachPaint)
{
    auto& random = GuiProbe::random (overlay);
    random.setSeed (7);

    // 0.01 counts as quiet; a quiet paint must leave the seed unchanged, so it draws no random
    // numbers.
    GuiProbe::noiseAmount (overlay) = 0.01f;
    const auto quiet1 = renderComponent (overlay, grey);
    EXPECT_EQ (random.getSeed(), juce::Random (7).getSeed()) << "a quiet paint drew random numbers";
    const auto quiet2 = renderComponent (overlay, grey);

    GuiProbe::noiseAmount (overlay) = 0.8f;
    const auto noisy1 = renderComponent (overlay, grey);
    const auto noisy2 = renderComponent (overlay, grey);

    int quietDiffs = 0, noisyDiffs = 0, noiseVsQuiet = 0;
    for (int y = 0; y < overlayHeight; ++y)
    {
        quietDiffs += quiet1.getPixelAt (410, y) != quiet2.getPixelAt (410, y) ? 1 : 0;
        noisyDiffs += noisy1.getPixelAt (410, y) != noisy2.getPixelAt (410, y) ? 1 : 0;
        noiseVsQuiet += noisy1.getPixelAt (410, y) != quiet1.getPixelAt (410, y) ? 1 : 0;
    }
    EXPECT_EQ (quietDiffs, 0);
    EXPECT_GT (noiseVsQuiet, 0) << "no noise bar during a burst";
    EXPECT_LE (noiseVsQuiet, 6) << "at most three bars of at most two rows";
    EXPECT_GT (noisyDiffs, 0) << "two paints of one burst drew the same bars";
}
