/*
 * Tests the glitch pattern grid's mouse editing and painting against the processor's
 * glitchPattern, currentStep and activeGlitches. Geometry constants mirror the grid's layout, so
 * helpers can turn a row and step into pixel coordinates. Gestures are scripted as lists of press,
 * drag and release actions and replayed through a real desktop window. The resulting blocks are
 * then compared as text, and the count of host notifications is checked. Paint tests set the
 * playing step and the active-row mask directly, render the grid, and compare chosen pixels with
 * idle renders, the panel colour or the row hues.
 */
#include "components/GlitchGrid.h"
#include "helpers/GuiProbe.h"
#include "helpers/GuiTestHelpers.h"
#include "helpers/StateChangeCounter.h"

#include <memory>
#include <vector>

namespace
{
constexpr int gridWidth = 736; // the size the editor gives the grid
constexpr int gridHeight = 401;
constexpr float labelWidth = 90.0f;
constexpr float headerHeight = 22.0f;
// A 646-pixel step area split into 16 columns gives 40.375 px per step; 379 px over 5 rows gives
// 75.8 px per row.
constexpr float cellW = (gridWidth - labelWidth) / 16.0f;
constexpr float cellH = (gridHeight - headerHeight) / 5.0f;

juce::Point<int> cellCentre (int row, int step)
{
    // Truncated to whole pixels. Example: row 2, step 5 gives x = 90 + 5.5 * 40.375 = 312 and y =
    // 22 + 2.5 * 75.8 = 211.
    return {(int) (labelWidth + ((float) step + 0.5f) * cellW), (int) (headerHeight + ((float) row + 0.5f) * cellH)};
}

struct Block
{
    int row, step, length;
};

struct Action
{
    // A release carries no position of its own; the replay releases at the last point pressed or
    // dragged.
    enum Kind
    {
        down,
        drag,
        up
    } kind;
    juce::Point<int> at;
};

Action down (int row, int step)
{
    return {Action::down, cellCentre (row, step)};
}
Action drag (int row, int step)
{
    return {Action::drag, cellCentre (row, step)};
}
Action up()
{
    return {Action::up, {}};
}
Action downAt (int x, int y)
{
    return {Action::down, {x, y}};
}
Action dragAt (int x, int y)
{
    return {Action::drag, {x, y}};
}

// One drag per listed step, in order, along a single row.
std::vector<Action> dragAlong (int row, std::initializer_list<int> steps)
{
    std::vector<Action> actions;
    for (auto s : steps)
        actions.push_back (drag (row, s));
    return actions;
}

template <typename... Parts>
std::vector<Action> sequence (Parts&&... parts)
{
    std::vector<Action> all;
    (all.insert (all.end(), std::begin (parts), std::end (parts)), ...);
    return all;
}
} // namespace

//==============================================================================
/** A processor and its grid at editor size, shown in a window so real mouse dispatch reaches it. */
class GlitchGridFixture : public ::testing::Test
{
protected:
    std::unique_ptr<RavokDistortionProcessor> processor = std::make_unique<RavokDistortionProcessor>();
    GlitchGrid grid{*processor};

    GlitchGridFixture() { grid.setSize (gridWidth, gridHeight); }

    // Writes lengths straight into the pattern at each block's start step, with no check for
    // overlap.
    void place (const std::vector<Block>& blocks)
    {
        for (const auto& b : blocks)
            processor->glitchPattern[b.row][b.step].store (b.length);
    }

    std::vector<Block> blocks() const
    {
        std::vector<Block> found;
        for (int r = 0; r < 5; ++r)
            for (int s = 0; s < 16; ++s)
                if (const auto n = processor->glitchPattern[r][s].load(); n != 0)
                    found.push_back ({r, s, n});
        return found;
    }

    static std::string describe (const std::vector<Block>& bs)
    {
        std::string text;
        for (const auto& b : bs)
            text +=
                "[" + std::to_string (b.row) + "][" + std::to_string (b.step) + "]=" + std::to_string (b.length) + " ";
        // A pattern with no blocks prints as (empty) in failure output.
        return text.empty() ? "(empty)" : text;
    }

    juce::Image paintWith (int step, int mask)
    {
        // Sets the play state directly, as the audio thread would, then renders the grid with it.
        processor->currentStep.store (step);
        processor->activeGlitches.store (mask);
        return renderComponent (grid);
    }
};

//==============================================================================
struct GestureCase
{
    const char* name;
    std::vector<Block> initial;
    std::vector<Action> actions;
    std::vector<Block> expected;
    // Left button unless a case names another.
    juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier;
};

class GlitchGridGesture : public GlitchGridFixture, public ::testing::WithParamInterface<GestureCase>
{
};

TEST_P (GlitchGridGesture, LeavesThePatternAsExpected)
{
    const auto& c = GetParam();
    place (c.initial);
    // Counting starts after place(), so only changes made by the gesture are counted.
    const StateChangeCounter stateChanges (*processor);

    ScopedDesktopWindow window (grid);
    MouseDriver mouse (window.peer(), c.button);
    // Holds the last pointer position for the release, which has none of its own.
    juce::Point<int> last;
    for (const auto& a : c.actions)
    {
        switch (a.kind)
        {
            case Action::down:
                mouse.down (last = a.at);
                break;
            case Action::drag:
                mouse.drag (last = a.at);
                break;
            case Action::up:
                mouse.up (last);
                break;
        }
    }

    // Comparing describe() strings shows the whole pattern on failure, not just the first block
    // that differs.
    const auto actual = blocks();
    ASSERT_EQ (describe (actual), describe (c.expected));
    // An edit must tell the host its session changed; a press that edits nothing must not.
    if (describe (c.expected) == describe (c.initial))
        EXPECT_EQ (stateChanges.count(), 0);
    else
        EXPECT_GE (stateChanges.count(), 1) << "the host was not told of the edit";
    // After every gesture the grid must be back to idle: not drawing, not erasing and holding no
    // row.
    EXPECT_FALSE (GuiProbe::isDragging (grid));
    EXPECT_FALSE (GuiProbe::isErasing (grid));
    EXPECT_EQ (GuiProbe::dragRow (grid), -1) << "the grid is not back to idle after the release";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Gestures, GlitchGridGesture, ::testing::Values (
    GestureCase { "press_free_cell", {}, { down (2, 5), up() }, { { 2, 5, 1 } } },
    GestureCase { "cell_edges_belong_to_the_cell", {}, { downAt (90, 22), up() }, { { 0, 0, 1 } } },
    GestureCase { "drag_right", {}, sequence (std::vector { down (1, 2) }, dragAlong (1, { 3, 4, 5 }), std::vector { up() }),
                  { { 1, 2, 4 } } },
    GestureCase { "drag_right_then_back_left", {},
                  sequence (std::vector { down (1, 2) }, dragAlong (1, { 3, 4, 5, 4, 3, 2, 1, 0 }), std::vector { up() }),
                  { { 1, 0, 3 } } },
    GestureCase { "drag_skipping_cells", {}, { down (0, 10), drag (0, 13), up() }, { { 0, 10, 4 } } },
    GestureCase { "drag_to_the_last_step", {}, { down (0, 12), drag (0, 15), up() }, { { 0, 12, 4 } } },
    GestureCase { "erase_from_block_start", { { 3, 3, 4 } }, { down (3, 3), drag (3, 9), drag (3, 10), up() }, {} },
    GestureCase { "erase_from_block_middle", { { 3, 3, 4 } }, { down (3, 5), drag (3, 9), up() }, {} },
    GestureCase { "erase_from_block_end", { { 3, 3, 4 } }, { down (3, 6), drag (3, 2), up() }, {} },
    GestureCase { "press_just_after_a_block", { { 3, 3, 4 } }, { down (3, 7), up() }, { { 3, 3, 4 }, { 3, 7, 1 } } },
    GestureCase { "stretching_removes_later_blocks", { { 4, 8, 2 }, { 4, 12, 3 } }, { down (4, 2), drag (4, 3), up() },
                  { { 4, 2, 2 } } },
    GestureCase { "left_drag_keeps_earlier_block", { { 2, 0, 3 } },
                  sequence (std::vector { down (2, 5) }, dragAlong (2, { 4, 3, 2 }), std::vector { up() }),
                  { { 2, 0, 3 }, { 2, 2, 4 } } },
    GestureCase { "other_rows_untouched", { { 0, 4, 2 }, { 2, 4, 2 } }, { down (1, 4), drag (1, 8), up() },
                  { { 0, 4, 2 }, { 1, 4, 5 }, { 2, 4, 2 } } },
    GestureCase { "wandering_drag_keeps_last_valid_cell", {},
                  { down (0, 4), drag (0, 6), drag (1, 8), dragAt (40, cellCentre (0, 9).y), dragAt (cellCentre (0, 9).x, 10),
                    dragAt (gridWidth + 30, cellCentre (0, 9).y), dragAt (cellCentre (0, 9).x, gridHeight + 20),
                    dragAt (-10, cellCentre (0, 9).y), up() },
                  { { 0, 4, 3 } } },
    GestureCase { "drag_out_and_back_continues", {},
                  { down (0, 4), drag (0, 6), dragAt (gridWidth + 30, cellCentre (0, 9).y), drag (0, 7), up() },
                  { { 0, 4, 4 } } },
    GestureCase { "press_on_label_or_header_does_nothing", { { 2, 3, 2 } },
                  { downAt (40, cellCentre (2, 0).y), drag (2, 6), up(), downAt (89, cellCentre (2, 3).y), up(),
                    downAt (cellCentre (2, 3).x, 10), drag (2, 8), up(), downAt (cellCentre (2, 3).x, 21), up() },
                  { { 2, 3, 2 } } },
    GestureCase { "right_button_acts_alike", { { 1, 9, 2 } }, { down (2, 5), drag (2, 6), up(), down (1, 10), up() },
                  { { 2, 5, 2 } }, juce::ModifierKeys::rightButtonModifier }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
// clang-format on

TEST_F (GlitchGridFixture, PressStatesFollowWhatWasHit)
{
    // This block covers steps 3 to 6 of row 3, so the second press, on step 4, lands inside it.
    place ({{3, 3, 4}});
    ScopedDesktopWindow window (grid);
    MouseDriver mouse (window.peer());

    mouse.down (cellCentre (1, 2));
    EXPECT_TRUE (GuiProbe::isDragging (grid) && !GuiProbe::isErasing (grid)) << "a free cell starts drawing";
    EXPECT_EQ (GuiProbe::dragRow (grid), 1);
    mouse.up (cellCentre (1, 2));

    mouse.down (cellCentre (3, 4));
    EXPECT_TRUE (!GuiProbe::isDragging (grid) && GuiProbe::isErasing (grid)) << "a covered cell starts erasing";
    mouse.up (cellCentre (3, 4));
}

//==============================================================================
namespace
{
// Expected colour wherever only the panel background shows, built with over() on black.
const juce::Colour panelColour = over (juce::Colours::black, juce::Colour (0xe6030008));

int headerX (int step)
{
    // Three pixels right of a column's left edge, inside its header cell, where the header
    // highlight is sampled.
    return (int) (labelWidth + (float) step * cellW) + 3;
}
int columnCentre (int step)
{
    return (int) (labelWidth + (float) step * cellW + cellW * 0.5f);
}
int rowTop (int row)
{
    return (int) (headerHeight + (float) row * cellH);
}
} // namespace

TEST_F (GlitchGridFixture, NoStepPlayingShowsNoHighlightOrPlayhead)
{
    // Step -1 and an empty mask: nothing is playing.
    const auto image = paintWith (-1, 0);
    const auto y = cellCentre (0, 0).y;

    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE (pixelNear (image, headerX (i), 3, panelColour)) << "header " << i + 1 << " is highlighted";

    // Only the faint beat lines and cell outlines cross the row.
    const auto red = [] (juce::Colour c) { return c.getRed(); };
    // The strip from x 92 to 728 along row 0's centre skips the label column and the right edge;
    // any red above 60 there counts as a playhead.
    EXPECT_LT (maxOver (image, {92, y, gridWidth - 100, 1}, red), 60.0f) << "a playhead is drawn";
}

TEST_F (GlitchGridFixture, StepSevenHighlightsItsColumn)
{
    place ({{1, 6, 3}});
    const auto idle = paintWith (-1, 0);
    // The block in row 1 covers steps 6 to 8, so the playing step 7 falls inside it.
    const auto playing = paintWith (7, 0);
    saveRender (playing, "GlitchGrid_step7");

    // The header numbers steps from 1, so step 7 is the header showing 8; its highlight is a
    // translucent colour over the panel.
    EXPECT_TRUE (pixelNear (playing, headerX (7), 3, over (panelColour, juce::Colour (0x26bb44ff))))
        << "header number 8 is not highlighted";
    EXPECT_TRUE (pixelNear (playing, headerX (6), 3, panelColour));

    const auto red = [] (juce::Colour c) { return c.getRed(); };
    // Three pixels wide around column 7's centre, on row 0's centre line.
    const juce::Rectangle<int> playheadSpot (columnCentre (7) - 1, cellCentre (0, 7).y, 3, 1);
    EXPECT_GT (maxOver (playing, playheadSpot, red), 80.0f) << "no playhead through column 7's centre";

    // A free cell of column 7, left of the playhead band, and its neighbour in column 6.
    const auto freeCell7 = juce::Point<int> ((int) (labelWidth + 7.0f * cellW) + 4, cellCentre (3, 7).y);
    const auto freeCell6 = juce::Point<int> ((int) (labelWidth + 6.0f * cellW) + 4, cellCentre (3, 6).y);
    EXPECT_GT (playing.getPixelAt (freeCell7.x, freeCell7.y).getPerceivedBrightness(),
               idle.getPixelAt (freeCell7.x, freeCell7.y).getPerceivedBrightness() + 0.01f)
        << "the free cells of the playing column are not brighter";
    // A column that is not playing must render exactly as it does when idle.
    EXPECT_EQ (playing.getPixelAt (freeCell6.x, freeCell6.y), idle.getPixelAt (freeCell6.x, freeCell6.y));

    // The TAPE STOP block over steps 6 to 8 is in its playing colours, still sky blue.
    const auto inBlock = juce::Point<int> ((int) (labelWidth + 6.0f * cellW) + 10, cellCentre (1, 6).y);
    const auto lit = playing.getPixelAt (inBlock.x, inBlock.y);
    const auto dim = idle.getPixelAt (inBlock.x, inBlock.y);
    EXPECT_GT (lit.getPerceivedBrightness(), dim.getPerceivedBrightness() + 0.1f)
        << "the playing block is not brighter";
    // Blue stays above red in both states, so the block keeps its row hue while lit.
    EXPECT_GT (lit.getBlue(), lit.getRed());
    EXPECT_GT (dim.getBlue(), dim.getRed());
}

TEST_F (GlitchGridFixture, ActiveEffectsLightTheirLabels)
{
    const auto idle = paintWith (-1, 0);
    // 0b00101 sets bits 0 and 2, the STUTTER and CRUSH rows.
    const auto active = paintWith (-1, 0b00101);
    saveRender (active, "GlitchGrid_active_0b00101");

    for (int r = 0; r < 5; ++r)
    {
        const auto isActive = r == 0 || r == 2;
        // An active label's background is the row colour at alpha 0x14 over the panel.
        const auto tint = over (panelColour, juce::Colour (GlitchGrid::rowColours[r]).withAlpha ((juce::uint8) 0x14));
        EXPECT_TRUE (pixelNear (active, 3, rowTop (r) + 6, isActive ? tint : panelColour))
            << "label background, row " << r;

        // The label text area: 80 px wide from x 6, inset 2 px from the row's top and bottom.
        const juce::Rectangle<int> label (6, rowTop (r) + 2, 80, (int) cellH - 4);
        // The brightest channel measures text of any hue on the same scale.
        const auto brightest = [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); };
        const auto litText = maxOver (active, label, brightest);
        const auto dimText = maxOver (idle, label, brightest);
        if (isActive)
            EXPECT_GT (litText, dimText + 60.0f) << "row " << r << " label not in full colour";
        else
            EXPECT_EQ (litText, dimText) << "row " << r << " label changed though inactive";
    }
}

TEST_F (GlitchGridFixture, BlockPastTheEndIsClippedToTheRow)
{
    // Length 6 from step 13 would reach step 18, but only steps 13 to 15 exist.
    place ({{4, 13, 6}});
    const auto image = paintWith (-1, 0);
    // A second render with the block removed gives the dark baseline for the same pixels.
    const auto empty = [&]
    {
        processor->glitchPattern[4][13].store (0);
        return paintWith (-1, 0);
    }();

    for (int s = 13; s <= 15; ++s)
    {
        const auto p = juce::Point<int> ((int) (labelWidth + (float) s * cellW) + 10, cellCentre (4, s).y);
        EXPECT_GT (image.getPixelAt (p.x, p.y).getPerceivedBrightness(),
                   empty.getPixelAt (p.x, p.y).getPerceivedBrightness() + 0.1f)
            << "step " << s << " not covered by the block";
    }
}

// The grid as the editor shows it: each block in its row's colour over exactly the steps it
// covers, the free cells around it dark.
TEST_F (GlitchGridFixture, BlocksShowInTheirRowColoursOverTheirSteps)
{
    const std::vector<Block> placed{{0, 0, 4}, {1, 6, 3}, {2, 5, 1}, {3, 10, 2}, {4, 13, 3}};
    place (placed);
    // Painted at step 7 with rows 0 and 2 active, so the colour checks also hold while playing.
    const auto image = paintWith (7, 0b00101);
    saveRender (image, "GlitchGrid");

    // STUTTER orange, TAPE STOP sky blue, CRUSH hot pink, REVERSE green, GATE yellow.
    const juce::uint32 rowColour[] = {0xffff6b00, 0xff00ccff, 0xffff2090, 0xff00ff88, 0xffffff00};
    // Inside a cell, clear of the beat lines and of the playhead band in column 7.
    const auto spot = [] (int row, int step)
    { return juce::Point<int> ((int) (labelWidth + (float) step * cellW) + 10, cellCentre (row, step).y); };

    for (const auto& b : placed)
    {
        const auto hue = juce::Colour (rowColour[b.row]).getHue();

        for (int s = 0; s < 16; ++s)
        {
            const auto p = spot (b.row, s);
            const auto pixel = image.getPixelAt (p.x, p.y);

            // Inside its block a cell must be bright and close to the row hue. Every other cell in
            // that row, free cells in the playing column included, must stay dark.
            if (s >= b.step && s < b.step + b.length)
            {
                EXPECT_GT (pixel.getPerceivedBrightness(), 0.3f) << "row " << b.row << " step " << s << " is dark";
                // The tolerance is 0.03 of the hue circle, where hues run from 0 to 1.
                EXPECT_NEAR (pixel.getHue(), hue, 0.03f)
                    << "row " << b.row << " step " << s << " is " << pixel.toDisplayString (false);
            }
            else
            {
                EXPECT_LT (pixel.getPerceivedBrightness(), 0.15f)
                    << "row " << b.row << " step " << s << " is lit outside its block";
            }
        }
    }
}
