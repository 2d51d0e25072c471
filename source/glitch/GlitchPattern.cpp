/*
 * Implements the block rules on the shared atomic grid, with every query and edit going through
 * cell and setCell one cell at a time. blockCovering is the single search that the activity mask
 * and erase build on. stretch, clear and fillRandomly rewrite start cells and zero the steps a new
 * block spans.
 */
#include "GlitchPattern.h"

#include <algorithm>

namespace nebrisk::glitch
{
int GlitchPattern::blockCovering (int row, int step) const noexcept
{
    // Walks back from the step and stops at the first start whose block reaches past the step.
    // With cell (row, 2) = 3, step 4 passes zeros at 4 and 3, then 2 + 3 > 4 returns 2.
    for (int start = step; start >= 0; --start)
    {
        const auto length = cell (row, start);

        if (length >= 1 && start + length > step)
            return start;
    }

    return -1;
}

namespace
{
/** Bit r set for each row r that passes the test. */
template <typename RowTest>
int maskOfRows (RowTest&& test) noexcept
{
    int mask = 0;

    for (int row = 0; row < numRows; ++row)
        if (test (row))
            mask |= 1 << row;

    return mask;
}
} // namespace

int GlitchPattern::rowsActiveAt (int step) const noexcept
{
    return maskOfRows ([&] (int row) { return blockCovering (row, step) >= 0; });
}

int GlitchPattern::rowsStartingAt (int step) const noexcept
{
    return maskOfRows ([&] (int row) { return cell (row, step) >= 1; });
}

bool GlitchPattern::erase (int row, int step) const noexcept
{
    const auto start = blockCovering (row, step);

    if (start < 0)
        return false;

    setCell (row, start, 0);
    return true;
}

void GlitchPattern::stretch (int row, int anchor, int to) const noexcept
{
    // Every start from the anchor to the row's end is cleared, including blocks beyond `to`.
    // Stretching anchor 3 to step 1 then leaves one block at 1 of length 3.
    for (int step = anchor; step < numSteps; ++step)
        if (cell (row, step) >= 1)
            setCell (row, step, 0);

    const auto lo = std::min (anchor, to);
    const auto hi = std::max (anchor, to);
    setCell (row, lo, hi - lo + 1);

    for (int step = lo + 1; step <= hi; ++step)
        setCell (row, step, 0);
}

void GlitchPattern::clear() const noexcept
{
    for (int row = 0; row < numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
            setCell (row, step, 0);
}

void GlitchPattern::fillRandomly (juce::Random& random) const
{
    for (int row = 0; row < numRows; ++row)
    {
        for (int step = 0; step < numSteps;)
        {
            setCell (row, step, 0);

            if (random.nextFloat() < 0.25f)
            {
                // Lengths run from 1 to 4, capped by the steps left: at step 14 only 1 or 2 can be
                // drawn.
                const auto length = random.nextInt (std::min (numSteps - step, 4)) + 1;
                setCell (row, step, length);

                for (int k = 1; k < length; ++k)
                    setCell (row, step + k, 0);

                step += length;
            }
            else
            {
                ++step;
            }
        }
    }
}

//==============================================================================
juce::String GlitchPattern::rowText (int row) const
{
    std::array<int, numSteps> stepCells{};

    for (int step = 0; step < numSteps; ++step)
        stepCells[(size_t) step] = cell (row, step);

    return textOf (stepCells);
}

void GlitchPattern::setRowText (int row, const juce::String& text) const
{
    auto character = text.getCharPointer();

    // Characters past the sixteenth are ignored.
    for (int step = 0; step < numSteps && !character.isEmpty(); ++step)
        setCell (row, step, std::max (0, cellForDigit (character.getAndAdvance())));
}
} // namespace nebrisk::glitch
