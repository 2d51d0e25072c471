/*
 * Tests a pattern of 5 rows by 16 steps that reads and writes a caller-owned grid of atomic cells,
 * where a cell holds the length of the block starting at that step and 0 marks a step where no
 * block starts. The fixture owns the grid and hands it to the pattern, so every edit the pattern
 * makes can be checked by reading the grid back through the same text encoding. The tests cover
 * lookup of the block over a step, per-row bit masks, edits, walking a row, text round trips,
 * digit mapping and seeded random filling.
 */
#include "glitch/GlitchPattern.h"

#include <gtest/gtest.h>

#include <string>

using nebrisk::glitch::GlitchPattern;

namespace
{
/** A bare 5 x 16 pattern, written and read row by row in the saved encoding. */
struct PatternFixture
{
    // Declared before the pattern so that the grid exists when the pattern is built from it, since
    // members initialise in declaration order; the empty braces start every cell at 0.
    std::atomic<int> cells[5][16]{};
    GlitchPattern pattern{cells};

    // With the default empty text, row 0 stays all zeros.
    explicit PatternFixture (const std::string& row0 = {}) { setRow (0, row0); }

    void setRow (int row, const std::string& text)
    {
        for (size_t step = 0; step < text.size(); ++step)
        {
            const auto c = text[step];
            // Maps 'g' to 16, '0'-'9' to 0-9 and lowercase 'a'-'f' to 10-15, so 'c' stores 12;
            // there is no check on the character, and steps past the end of a short text keep
            // their value.
            cells[row][step].store (c == 'g' ? 16 : (c <= '9' ? c - '0' : c - 'a' + 10));
        }
    }

    std::string row (int r) const
    {
        std::string s;
        for (const auto& cell : cells[r])
            s += "0123456789abcdefg"[cell.load()];
        return s;
    }
};
} // namespace

//==============================================================================
struct CoverCase
{
    const char* row;
    int step;
    int start; // -1: no block covers the step
};

class PatternCover : public ::testing::TestWithParam<CoverCase>
{
};

TEST_P (PatternCover, FindsTheBlockOverAStep)
{
    const auto& c = GetParam();
    PatternFixture f (c.row);
    // The active mask must agree with the lookup: bit 0 is set exactly when some block on row 0
    // covers the step.
    EXPECT_EQ (f.pattern.blockCovering (0, c.step), c.start) << c.row << " step " << c.step;
    EXPECT_EQ (f.pattern.rowsActiveAt (c.step), c.start >= 0 ? 1 : 0) << c.row << " step " << c.step;
}

// In "0300000200000000" the block of 3 at step 1 covers steps 1 to 3 and the block of 2 at step 7
// covers 7 and 8. A 'g' at step 0 reaches step 15, and a block of 4 at step 15 still covers its
// own step even though it runs past the row.
INSTANTIATE_TEST_SUITE_P (Rows, PatternCover,
                          ::testing::Values (CoverCase{"0000000000000000", 0, -1}, CoverCase{"0300000200000000", 0, -1},
                                             CoverCase{"0300000200000000", 1, 1}, CoverCase{"0300000200000000", 3, 1},
                                             CoverCase{"0300000200000000", 4, -1}, CoverCase{"0300000200000000", 8, 7},
                                             CoverCase{"0300000200000000", 9, -1}, CoverCase{"g000000000000000", 15, 0},
                                             CoverCase{"0000000000000004", 15, 15},
                                             // overlapping blocks (a saved state may hold them): the nearest start
                                             CoverCase{"2200000000000000", 1, 1}, CoverCase{"4010000000000000", 2, 2}));

TEST (GlitchPattern, MasksHaveOneBitPerRow)
{
    PatternFixture f;
    f.setRow (0, "4000000000000000");
    f.setRow (2, "0020000000000000");
    f.setRow (4, "0001000000000000");

    EXPECT_EQ (f.pattern.rowsActiveAt (0), 0b00001);
    EXPECT_EQ (f.pattern.rowsActiveAt (2), 0b00101);
    EXPECT_EQ (f.pattern.rowsActiveAt (3), 0b10101);
    EXPECT_EQ (f.pattern.rowsActiveAt (4), 0);
    EXPECT_EQ (f.pattern.rowsStartingAt (0), 0b00001);
    EXPECT_EQ (f.pattern.rowsStartingAt (2), 0b00100);
    EXPECT_EQ (f.pattern.rowsStartingAt (3), 0b10000);
    EXPECT_EQ (f.pattern.rowsStartingAt (1), 0);
}

//==============================================================================
struct EditCase
{
    const char* name;
    const char* before;
    // A captureless lambda converts to this pointer; the pattern is passed const yet the edits
    // still change the fixture's cells, so it writes through to the shared grid.
    void (*edit) (const GlitchPattern&);
    const char* after;
};

class PatternEdit : public ::testing::TestWithParam<EditCase>
{
};

TEST_P (PatternEdit, LeavesTheRowAsExpected)
{
    const auto& c = GetParam();
    PatternFixture f (c.before);
    c.edit (f.pattern);
    EXPECT_EQ (f.row (0), c.after);
}

// Stretching from an anchor spans the anchor and the target step, so a 1 at step 4 stretched to
// step 1 becomes a 4 at step 1. Any block before the anchor is left alone even if the new block
// overlaps it. Stretching from 0 to 15 gives length 16, written 'g'. The last argument names each
// test after its case.
INSTANTIATE_TEST_SUITE_P (
    Edits, PatternEdit,
    ::testing::Values (EditCase{"PlaceOnAFreeCell", "0000000000000000", [] (const GlitchPattern& p) { p.place (0, 5); },
                                "0000010000000000"},
                       EditCase{"EraseFromAnyCellOfTheBlock", "0004000000000000",
                                [] (const GlitchPattern& p) { p.erase (0, 6); }, "0000000000000000"},
                       EditCase{"EraseOnAFreeCellChangesNothing", "0200000000000000",
                                [] (const GlitchPattern& p) { p.erase (0, 3); }, "0200000000000000"},
                       EditCase{"StretchForward", "1000000000000000",
                                [] (const GlitchPattern& p) { p.stretch (0, 0, 3); }, "4000000000000000"},
                       EditCase{"StretchBackwardMovesTheStart", "0000100000000000",
                                [] (const GlitchPattern& p) { p.stretch (0, 4, 1); }, "0400000000000000"},
                       EditCase{"StretchReplacesEveryBlockFromTheAnchorOn", "1000300000020000",
                                [] (const GlitchPattern& p) { p.stretch (0, 0, 2); }, "3000000000000000"},
                       EditCase{"StretchKeepsBlocksBeforeTheAnchor", "2000100000000000",
                                [] (const GlitchPattern& p) { p.stretch (0, 4, 1); }, "2400000000000000"},
                       EditCase{"StretchToTheLastStep", "0000000000000000",
                                [] (const GlitchPattern& p) { p.stretch (0, 0, 15); }, "g000000000000000"},
                       EditCase{"Clear", "3003000100000001", [] (const GlitchPattern& p) { p.clear(); },
                                "0000000000000000"}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (GlitchPattern, WalkVisitsFreeCellsAndBlocksOnce)
{
    PatternFixture f ("3000020000000001");
    std::string walk;
    f.pattern.walkRow (0, [&] (int step, int length)
                       { walk += std::to_string (step) + ":" + std::to_string (length) + " "; });
    // "3000020000000001" gives a block of 3 at step 0, free steps 3 and 4, a block of 2 at step 5,
    // free steps 7 to 14 and a block of 1 at step 15; steps 1, 2 and 6 lie under blocks and are
    // never visited.
    EXPECT_EQ (walk, "0:3 3:0 4:0 5:2 7:0 8:0 9:0 10:0 11:0 12:0 13:0 14:0 15:1 ");
}

//==============================================================================
TEST (GlitchPattern, RowTextRoundTripsEveryCellValue)
{
    PatternFixture f;
    f.setRow (0, "0123456789abcdef");
    f.setRow (1, "g000000000000000");
    // Values outside 0 to 16 are stored directly into the grid, bypassing the fixture's encoding.
    f.cells[2][0].store (-3);
    f.cells[2][1].store (40);

    EXPECT_EQ (f.pattern.rowText (0), "0123456789abcdef");
    EXPECT_EQ (f.pattern.rowText (1), "g000000000000000");
    EXPECT_EQ (f.pattern.rowText (2), "0g00000000000000") << "out-of-range cells are written clamped";

    PatternFixture g;
    // Copying the text of rows 0 and 1 into a fresh pattern must restore every value from 0 to 16
    // exactly.
    for (int r = 0; r < 2; ++r)
        g.pattern.setRowText (r, f.pattern.rowText (r));
    EXPECT_EQ (g.row (0), "0123456789abcdef");
    EXPECT_EQ (g.row (1), "g000000000000000");
}

TEST (GlitchPattern, ReadingARowTakesWhatTheTextHas)
{
    PatternFixture f ("1111111111111111");
    // Uppercase digits are accepted, and only the first two steps change.
    f.pattern.setRowText (0, "2A");
    EXPECT_EQ (f.row (0), "2a11111111111111") << "steps past a short text keep their cells";

    // The 'G' at position 3 sets step 3 to 16; 'x', '-' and '?' each set 0.
    f.pattern.setRowText (0, "x-?G0000000000000000000");
    EXPECT_EQ (f.row (0), "000g000000000000") << "foreign characters read as 0, extra characters are ignored";
}

TEST (GlitchPattern, DigitsOfTheEncoding)
{
    // Reading is case-insensitive for letters, and every character outside the encoding,
    // punctuation, space and a wide character alike, gives -1.
    const std::pair<juce::juce_wchar, int> table[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15}, {'g', 16},
                                                      {'G', 16}, {'h', -1}, {' ', -1}, {'-', -1}, {0x00e9, -1}};
    for (const auto& [digit, cell] : table)
        EXPECT_EQ (GlitchPattern::cellForDigit (digit), cell) << (int) digit;

    // Writing always uses the lowercase form.
    EXPECT_EQ (GlitchPattern::digitFor (0), '0');
    EXPECT_EQ (GlitchPattern::digitFor (15), 'f');
    EXPECT_EQ (GlitchPattern::digitFor (16), 'g');
}

TEST (GlitchPattern, RandomFillMakesWellFormedBlocksOfOneToFour)
{
    // Counts walk positions by cell value, from 0 for a free step up to 4, over every row of every
    // seed.
    std::array<int, 5> lengths{};

    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        // Row 0 starts as one full-length block, so a correct fill has to replace what was there
        // rather than add to it.
        PatternFixture f ("g000000000000000");
        juce::Random random (seed);
        f.pattern.fillRandomly (random);

        for (int r = 0; r < 5; ++r)
        {
            // Walks like walkRow: a block is checked once and skipped over, so the cells it covers
            // must all be 0 and it must end within the row.
            for (int s = 0; s < 16;)
            {
                const auto n = f.cells[r][s].load();
                ASSERT_GE (n, 0);
                ASSERT_LE (n, 4) << "seed " << seed;
                ASSERT_LE (s + n, 16) << "seed " << seed << ": a block overruns row " << r;
                for (int k = s + 1; k < s + n; ++k)
                    ASSERT_EQ (f.cells[r][k].load(), 0) << "seed " << seed << ": a cell under a block";
                ++lengths[(size_t) n];
                s += n == 0 ? 1 : n;
            }
        }

        PatternFixture twin;
        juce::Random same (seed);
        // The twin starts empty while the first pattern started with a full row, so matching rows
        // show that the result depends only on the seed and not on what the grid held before.
        twin.pattern.fillRandomly (same);
        for (int r = 0; r < 5; ++r)
            ASSERT_EQ (twin.row (r), f.row (r)) << "seed " << seed;
    }

    for (int n = 1; n <= 4; ++n)
        EXPECT_GT (lengths[(size_t) n], 0) << "no block of " << n << " in 200 patterns";
    // A free step starts a block with probability 1/4: between 15 and 35 % of walk positions.
    const auto total = lengths[0] + lengths[1] + lengths[2] + lengths[3] + lengths[4];
    // Integer division rounds both bounds down.
    EXPECT_GT (lengths[0], total * 65 / 100);
    EXPECT_LT (lengths[0], total * 85 / 100);
}
