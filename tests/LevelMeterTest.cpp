/*
 * Tests the level meter in two ways: its ballistics, stepped by calling timerCallback directly and
 * read back through probe references to the private display and peak levels, and its painting,
 * checked by sampling the centre of each of its 20 segments in a render. A stored level has no
 * effect until the next tick, so each test sets the level and then ticks.
 */
#include "components/LevelMeter.h"
#include "helpers/GuiProbe.h"
#include "helpers/GuiTestHelpers.h"

#include <cmath>

namespace
{
constexpr int meterWidth = 12; // the size the editor gives each meter
constexpr int meterHeight = 587;
// Lit and unlit segments are expected as the segment colour composited over this background.
const juce::Colour background (0xff030008);

// Counted from the top: three pink segments, four yellow, thirteen purple.
juce::Colour segmentColour (int i)
{
    if (i < 3)
        return juce::Colour (0xffff2090);

    return juce::Colour (i < 7 ? 0xffffff00 : 0xffbb44ff);
}

// Each segment is meterHeight / 20 = 29.35 pixels tall; sampling the middle of the segment inset
// by 0.75 on each side puts segment 0 at y = 14 and segment 19 at y = 572.
int segmentCentreY (int i)
{
    const auto segH = (float) meterHeight / 20.0f;
    return (int) ((float) i * segH + 0.75f + (segH - 1.5f) / 2.0f);
}
} // namespace

TEST (LevelMeterBallistics, RisesAtOnceFallsBy12PercentAndHoldsThePeak)
{
    LevelMeter meter;
    // Live references, so each value can be read straight after every tick.
    auto& display = GuiProbe::displayLevel (meter);
    auto& peak = GuiProbe::peakLevel (meter);

    meter.level = 0.5f; // target 1.5, clamped to a full meter
    EXPECT_EQ (display, 0.0f) << "storing a level must wait for the next tick";
    meter.timerCallback();
    EXPECT_FLOAT_EQ (display, 1.0f);
    EXPECT_FLOAT_EQ (peak, 1.0f);

    meter.level = 0.0f;
    // With silence, the bar shrinks by 0.88 on each tick while the peak holds at 1 for 20 ticks
    // and then shrinks by 0.95 on each tick.
    for (int tick = 1; tick <= 30; ++tick)
    {
        meter.timerCallback();
        const auto expectedPeak = tick <= 20 ? 1.0f : std::pow (0.95f, (float) (tick - 20));
        EXPECT_NEAR (display, std::pow (0.88f, (float) tick), 1.0e-5f) << "bar after " << tick << " silent ticks";
        EXPECT_NEAR (peak, expectedPeak, 1.0e-5f) << "peak after " << tick << " silent ticks";
    }

    // A rise is instant again; the sunken peak (0.95^10) stays until the target passes it.
    meter.level = 0.1f;
    // The target 0.3 lies below the sunken peak (about 0.60), so the peak keeps sinking, to
    // 0.95^11.
    meter.timerCallback();
    EXPECT_NEAR (display, 0.3f, 1.0e-6f);
    EXPECT_NEAR (peak, std::pow (0.95f, 11.0f), 1.0e-5f);

    // A new peak holds for 20 silent ticks again before it sinks.
    meter.level = 0.3f;
    // A target of 0.9 passes the current peak, so the peak jumps straight to it.
    meter.timerCallback();
    EXPECT_NEAR (peak, 0.9f, 1.0e-6f);

    meter.level = 0.0f;
    for (int tick = 1; tick <= 21; ++tick)
    {
        meter.timerCallback();
        EXPECT_NEAR (peak, tick <= 20 ? 0.9f : 0.9f * 0.95f, 1.0e-6f) << "peak after " << tick << " silent ticks";
    }
}

//==============================================================================
enum class Seg
{
    unlit,
    lit,
    peak
};

struct MeterPaintCase
{
    const char* name;
    float level;               // fed for a few ticks, unless negative
    float forcedPeak;          // set directly when level < 0
    std::vector<Seg> segments; // top (0) to bottom (19)
};

class LevelMeterPaint : public ::testing::TestWithParam<MeterPaintCase>
{
};

TEST_P (LevelMeterPaint, LightsTheRightSegments)
{
    const auto& c = GetParam();
    LevelMeter meter;
    meter.setSize (meterWidth, meterHeight);

    // A steady level needs only one tick to reach its target; the extra ticks leave the bar and
    // the peak settled there.
    if (c.level >= 0.0f)
    {
        meter.level = c.level;
        for (int i = 0; i < 3; ++i)
            meter.timerCallback();
    }
    else
    {
        // Only the peak is set, so the bar stays at 0 and the render shows the peak segments
        // alone.
        GuiProbe::peakLevel (meter) = c.forcedPeak;
    }

    const auto image = renderComponent (meter);
    saveRender (image, juce::String ("LevelMeter_") + c.name);

    for (int i = 0; i < 20; ++i)
    {
        const auto colour = segmentColour (i);
        const auto y = segmentCentreY (i);
        switch (c.segments[(size_t) i])
        {
            case Seg::peak:
                // The peak must reach the left edge, while a lit segment at x = 0 must differ from
                // its colour by more than 60, so the lit bar is narrower than the peak mark.
                EXPECT_TRUE (pixelNear (image, 6, y, colour)) << c.name << ": segment " << i << " is not the peak";
                EXPECT_TRUE (pixelNear (image, 0, y, colour, 30)) << c.name << ": peak " << i << " not full width";
                break;
            case Seg::lit:
                EXPECT_TRUE (pixelNear (image, 6, y, over (background, colour.withAlpha ((juce::uint8) 0xe6))))
                    << c.name << ": segment " << i << " not lit";
                EXPECT_GT (channelDistance (image.getPixelAt (0, y), colour), 60) << c.name << ": segment " << i;
                break;
            case Seg::unlit:
                EXPECT_TRUE (pixelNear (image, 6, y, over (background, colour.withAlpha ((juce::uint8) 0x0a))))
                    << c.name << ": segment " << i << " not dark";
                break;
        }
    }
}

namespace
{
// Segments from litFrom to the bottom are lit, and peakFrom to peakTo then override them as the
// peak; a range such as -1 to -2 is empty and gives no peak.
std::vector<Seg> segments (int peakFrom, int peakTo, int litFrom)
{
    std::vector<Seg> s (20, Seg::unlit);
    for (int i = litFrom; i < 20; ++i)
        s[(size_t) i] = Seg::lit;
    for (int i = peakFrom; i <= peakTo; ++i)
        s[(size_t) i] = Seg::peak;
    return s;
}
} // namespace

// A level of 1/3 gives a target of 1, so every segment but the top is lit and the top shows the
// peak. A forced peak of 0.01 shows no peak segment at all. Each case expects the bottom segment
// lit, silence included.
INSTANTIATE_TEST_SUITE_P (Levels, LevelMeterPaint,
                          ::testing::Values (MeterPaintCase{"silence", 0.0f, 0.0f, segments (-1, -2, 19)},
                                             MeterPaintCase{"level_0_2", 0.2f, 0.0f, segments (7, 8, 9)},
                                             MeterPaintCase{"level_one_third", 1.0f / 3.0f, 0.0f, segments (0, 0, 1)},
                                             MeterPaintCase{"peak_0_5", -1.0f, 0.5f, segments (9, 10, 19)},
                                             MeterPaintCase{"peak_0_01_hidden", -1.0f, 0.01f, segments (-1, -2, 19)}),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
