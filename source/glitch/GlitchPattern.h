#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace nebrisk::glitch
{
constexpr int numRows = 5;
constexpr int numSteps = 16;

/** The rules of the glitch pattern, over the processor's 5 x 16 atomic cells (row = effect,
    column = step). A cell n >= 1 starts a block of n steps there; 0 starts none. Blocks are
    only ever read and written through here, one atomic cell at a time, so the grid, the
    buttons, the saved state and the audio thread agree on what a block is. */
class GlitchPattern
{
public:
    using Cells = std::atomic<int>[numRows][numSteps];

    explicit GlitchPattern (Cells& cellsToUse) noexcept
        : cells (cellsToUse)
    {
    }

    int cell (int row, int step) const noexcept { return cells[row][step].load(); }
    void setCell (int row, int step, int value) const noexcept { cells[row][step].store (value); }

    /** The start of the block that covers a step (the nearest one, should blocks overlap), or -1. */
    int blockCovering (int row, int step) const noexcept;

    /** Bit r set where row r has a block covering the step. */
    int rowsActiveAt (int step) const noexcept;

    /** Bit r set where row r has a block starting at the step. */
    int rowsStartingAt (int step) const noexcept;

    /** Calls visit (step, length) along a row: length 0 for a free cell (the walk moves on one
        step), otherwise a block starting there (the walk moves past it). */
    template <typename Visitor>
    void walkRow (int row, Visitor&& visit) const
    {
        for (int step = 0; step < numSteps;)
        {
            const auto length = cell (row, step);
            visit (step, length >= 1 ? length : 0);
            step += length >= 1 ? length : 1;
        }
    }

    /** A one-step block at a free cell. */
    void place (int row, int step) const noexcept { setCell (row, step, 1); }

    /** Erases the block covering a step; false where none does. */
    bool erase (int row, int step) const noexcept;

    /** The block started at `anchor` stretched to reach `to` (on either side): blocks starting from
        the anchor on are replaced by one block from the lower to the higher of the two steps. */
    void stretch (int row, int anchor, int to) const noexcept;

    void clear() const noexcept;

    /** CHAOS's pattern: along each row, every free step starts a block of 1 to 4 steps (never past
        the end) with probability 1/4. Draws only from the given generator. */
    void fillRandomly (juce::Random&) const;

    //==============================================================================
    /** A row as saved: one character per step, the cell as a lowercase hex digit, a whole-row
        block (16, which has no hex digit) as 'g'. Cells beyond 0..16 are written clamped. */
    juce::String rowText (int row) const;

    /** Reads a saved row: as many steps as the text has characters (at most 16); a character that
        is not a digit of the encoding reads as 0, and steps past the text's end keep their cells. */
    void setRowText (int row, const juce::String& text) const;

    static char digitFor (int cell) noexcept { return "0123456789abcdefg"[juce::jlimit (0, 16, cell)]; }

    /** The cell a digit of the encoding stands for (either letter case), or -1 for any other character. */
    static int cellForDigit (juce::juce_wchar digit) noexcept
    {
        return digit == 'g' || digit == 'G' ? 16 : juce::CharacterFunctions::getHexDigitValue (digit);
    }

    /** The saved text of 16 plain cells (anything indexable from 0 to 15). */
    template <typename StepCells>
    static juce::String textOf (const StepCells& stepCells)
    {
        char text[numSteps + 1]{};

        for (int step = 0; step < numSteps; ++step)
            text[step] = digitFor ((int) stepCells[(size_t) step]);

        return juce::String (text);
    }

private:
    Cells& cells;
};
} // namespace nebrisk::glitch
