/*
 * Tests for the waveform scope, run against a live processor's published sample buffer. The
 * fixture sizes the scope as the editor does, fills the processor's scope buffer, calls
 * timerCallback to copy the samples into the scope, and renders the result. The drawing tests read
 * the red channel of the rendered image to find the trace, because a bright red value marks the
 * trace's core. The copying test instead reads the scope's private copy through GuiProbe. Together
 * the tests check slot order, the centre line, clamping at the plot edges, the caption's position
 * and where the crests of a sine land.
 */
#include "components/WaveformDisplay.h"
#include "helpers/GuiProbe.h"
#include "helpers/GuiTestHelpers.h"

#include <cmath>
#include <memory>

namespace
{
constexpr int scopeWidth = 294; // the size the editor gives the scope
constexpr int scopeHeight = 120;
// The plot is inset by 6 px on each side, which leaves a half-height of 54 px around the centre
// line.
constexpr int midY = 60; // 6 + (120 - 12) / 2
constexpr int plotTop = 6;
constexpr int plotBottom = 114;
} // namespace

class WaveformDisplayFixture : public ::testing::Test
{
protected:
    std::unique_ptr<RavokDistortionProcessor> processor = std::make_unique<RavokDistortionProcessor>();
    WaveformDisplay scope{*processor};

    WaveformDisplayFixture() { scope.setSize (scopeWidth, scopeHeight); }

    // Every slot holds the same value, so a correct scope draws a horizontal line whose height
    // depends only on that value.
    juce::Image showConstant (float value)
    {
        for (auto& s : processor->scopeBuffer)
            s.store (value);
        scope.timerCallback();
        return renderComponent (scope);
    }

    // The trace's sharp core, wherever it crosses column x in rows [y0, y1].
    static float traceRed (const juce::Image& image, int x, int y0, int y1)
    {
        // The window is one column wide and covers rows y0 to y1 inclusive; a dark result (under
        // 60 in these tests) means nothing was drawn there.
        return maxOver (image, {x, y0, 1, y1 - y0 + 1}, [] (juce::Colour c) { return c.getRed(); });
    }
};

TEST_F (WaveformDisplayFixture, CopiesThePublishedSamplesInSlotOrder)
{
    for (size_t i = 0; i < processor->scopeBuffer.size(); ++i)
        processor->scopeBuffer[i].store ((float) i / 255.0f - 0.5f);

    // The scope's copy is still zero until timerCallback runs, which shows that publishing alone
    // does not change what is drawn.
    EXPECT_EQ (GuiProbe::displayBuffer (scope)[200], 0.0f) << "copied before the tick";
    scope.timerCallback();

    const auto& shown = GuiProbe::displayBuffer (scope);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ (shown[i], (float) i / 255.0f - 0.5f) << "slot " << i;
}

TEST_F (WaveformDisplayFixture, SilenceDrawsAFlatCentreTrace)
{
    const auto image = showConstant (0.0f);
    saveRender (image, "WaveformDisplay_silence");

    for (const auto x : {10, 100, 150, 280})
    {
        EXPECT_GT (traceRed (image, x, midY - 2, midY + 1), 150.0f) << "no trace on the centre line at x " << x;
        // Rows 16 to 48 lie well above the centre line, so any red found there would mean the flat
        // trace bends or spreads.
        EXPECT_LT (traceRed (image, x, plotTop + 10, midY - 12), 60.0f) << "trace off the centre line at x " << x;
    }
}

TEST_F (WaveformDisplayFixture, LargeValuesClampToThePlotEdges)
{
    struct Case
    {
        float value;
        int expectedY;
    };
    // A value of 1.0 reaches 90 % of 54 px, which is 48.6 px above y 60, so it is drawn near row
    // 11. A value of 2.0 would reach about y -37 and is clamped to plotTop, and -2.0 is clamped to
    // plotBottom in the same way.
    for (const auto c : {Case{2.0f, plotTop}, Case{-2.0f, plotBottom}, Case{1.0f, 11}})
    {
        const auto image = showConstant (c.value);
        EXPECT_GT (traceRed (image, 150, c.expectedY - 1, c.expectedY + 1), 150.0f)
            << "value " << c.value << " should draw at y " << c.expectedY;
        EXPECT_LT (traceRed (image, 150, midY - 1, midY + 1), 60.0f) << "value " << c.value << " drew on the centre";
    }

    // Beyond the edges the trace is flattened: any larger value draws the same picture.
    for (const auto edge : {2.0f, -2.0f})
    {
        const auto atEdge = showConstant (edge);
        // Comparing whole columns pixel by pixel proves that the clamp happens before drawing, not
        // only that the trace lands near the edge.
        const auto beyond = showConstant (edge * 5.0f);
        for (int y = 0; y < scopeHeight; ++y)
            ASSERT_EQ (atEdge.getPixelAt (150, y), beyond.getPixelAt (150, y))
                << "value " << edge * 5.0f << " at y " << y;
    }
}

TEST_F (WaveformDisplayFixture, CaptionInCyanTopLeft)
{
    const auto image = showConstant (0.0f);
    // Cyan here means strong green and blue with little red, which leaves out the red trace.
    const auto cyan = [] (juce::Colour c) { return c.getGreen() > 90 && c.getBlue() > 90 && c.getRed() < 50 ? 1 : 0; };
    // The box covers x 10 to 89 and y 8 to 19, which is where the caption should be.
    EXPECT_EQ (maxOver (image, {10, 8, 80, 12}, cyan), 1) << "no 'SCOPE://OUT' caption";
    EXPECT_EQ (maxOver (image, {150, 8, 130, 12}, cyan), 0) << "caption where it should not be";
}

// Four cycles of a sine at 0.8 over the 256 slots: crests 39 px above the centre line (0.8 of
// the 90 % a full-scale sample reaches, of a 54 px half-height), troughs as far below.
TEST_F (WaveformDisplayFixture, SineTraceCrestsAndTroughsWhereTheSamplesPutThem)
{
    for (size_t i = 0; i < processor->scopeBuffer.size(); ++i)
        processor->scopeBuffer[i].store (0.8f * std::sin ((float) i * juce::MathConstants<float>::twoPi / 64.0f));
    scope.timerCallback();
    const auto image = renderComponent (scope);
    saveRender (image, "WaveformDisplay");

    // Slot i is drawn at x = 6 + i / 255 of the 282 px plot width.
    const auto slotX = [] (int slot) { return 6 + (int) std::lround (slot * 282.0 / 255.0); };
    // Returns the brightest row of column x within the plot, or -1 if no pixel reaches the trace
    // brightness of 150.
    const auto traceY = [&] (int x)
    {
        int best = -1;
        float brightest = 0.0f;
        for (int y = plotTop; y <= plotBottom; ++y)
            if (const auto red = (float) image.getPixelAt (x, y).getRed(); red > brightest)
                brightest = red, best = y;
        return brightest > 150.0f ? best : -1;
    };

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        // With a period of 64 slots, sin peaks a quarter of the way into each cycle (slot 16) and
        // bottoms out at three quarters (slot 48).
        const auto crest = 16 + 64 * cycle, trough = 48 + 64 * cycle;
        EXPECT_NEAR (traceY (slotX (crest)), midY - 39, 2) << "crest of cycle " << cycle;
        EXPECT_NEAR (traceY (slotX (trough)), midY + 39, 2) << "trough of cycle " << cycle;
    }
}
