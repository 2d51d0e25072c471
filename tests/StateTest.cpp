/*
 * Tests the processor's saved-state block: its exact bytes, round trips into a fresh processor,
 * which odd or malformed blocks it accepts and what it then holds, which blocks it refuses without
 * changing anything, and that non-finite parameter values never reach a save. Helpers build state
 * text from pieces: the declaration, the root, PARAM elements and GlitchGrid rows. wrapStateText
 * frames that text as a block, while blockOf, textOf and restore move blocks in and out of a
 * processor. StateSnapshot captures parameters and grid cells so that whole states can be
 * compared. Most tests start from makeBusy, so any field a restore fails to touch shows up as a
 * leftover busy value.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/StateSnapshot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>

namespace
{
// Every written block starts with this declaration, trailing space included, so tests that check
// text prefixes or build blocks by hand must prepend it exactly.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The IDs in ascending character-code order, as a fresh processor writes them.
const char* const idsInWrittenOrder[] = {"drive",    "filterCutoff", "filterReso", "filterType", "glitchChaos",
                                         "glitchOn", "mix",          "mode",       "output"};

// Host order (the snapshot's order): drive, mix, output, mode, filterCutoff, filterReso, filterType, glitchOn, glitchChaos.
enum ParamIndex
{
    // Each enumerator is an index into StateSnapshot::params, from drive at 0 to glitchChaos at 8,
    // in host order rather than the written order above.
    drive,
    mix,
    output,
    mode,
    filterCutoff,
    filterReso,
    filterType,
    glitchOn,
    glitchChaos
};

// Each call asks the processor anew, so the block reflects its state at that moment, including
// cells changed after a restore.
juce::MemoryBlock blockOf (RavokDistortionProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::string textOf (const juce::MemoryBlock& block)
{
    // A block is 4 magic bytes, a 4-byte length, the text and one trailing zero byte, so anything
    // under 9 bytes holds no text.
    if (block.getSize() < 9)
        return {};

    // Skips the 8-byte header and drops the trailing zero: a 50-byte block yields the 41 bytes
    // from offset 8 up to offset 49.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

void restore (RavokDistortionProcessor& p, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state that differs from the defaults in every parameter, with every cell value 0 to 16 somewhere. */
void makeBusy (RavokDistortionProcessor& p)
{
    setPlain (p, "drive", 12.3f);
    setPlain (p, "mix", 45.6f);
    setPlain (p, "output", -7.8f);
    setPlain (p, "mode", 2.0f);
    setPlain (p, "filterCutoff", 1234.0f);
    setPlain (p, "filterReso", 3.21f);
    setPlain (p, "filterType", 1.0f);
    setPlain (p, "glitchOn", 1.0f);
    setPlain (p, "glitchChaos", 87.6f);

    // The cell value (row * 16 + step) % 17 runs 0 to 15 along row 0 and carries on into row 1,
    // where step 0 gets 16 and step 1 wraps to 0, so every value from 0 to 16 appears in the first
    // two rows.
    for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
        for (int step = 0; step < RavokDistortionProcessor::numSteps; ++step)
            p.glitchPattern[row][step].store ((row * 16 + step) % 17);
}

std::string paramXml (const char* id, const std::string& value)
{
    // Values are inserted verbatim with no escaping, so cases can put malformed or extreme number
    // strings straight into the attribute.
    return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// Values a restore case hands over unless it says otherwise (all in range, all on a step).
const std::pair<const char*, const char*> restoredValues[] = {
    {"drive", "70.5"},     {"filterCutoff", "880.0"}, {"filterReso", "1.5"},
    {"filterType", "2.0"}, {"glitchChaos", "10.0"},   {"glitchOn", "0.0"},
    {"mix", "25.0"},       {"mode", "3.0"},           {"output", "-3.5"},
};

// The same values as restoredValues, listed in host order so that a snapshot's params can be
// assigned from it directly.
const StateSnapshot::Params restoredParams{70.5f, 25.0f, -3.5f, 3.0f, 880.0f, 1.5f, 2.0f, 0.0f, 10.0f};

/** The nine PARAM elements of restoredValues, with one value replaced (or the element left out when
    the replacement is "-"). */
std::string paramsXml (const char* changedId = nullptr, const std::string& changedValue = {})
{
    std::string text;

    // Walks restoredValues in their listed ID order, so the unchanged output matches the order in
    // which a fresh processor writes its PARAM elements.
    for (const auto& [id, value] : restoredValues)
    {
        // Wrapping id in juce::String compares the characters; comparing the two const char*
        // pointers would match only identical addresses.
        if (changedId != nullptr && juce::String (id) == changedId)
        {
            // The "-" marker drops the element entirely, which lets cases delete one ID or append
            // their own replacement element after the nine.
            if (changedValue != "-")
                text += paramXml (id, changedValue);
        }
        else
        {
            text += paramXml (id, value);
        }
    }

    return text;
}

std::string stateXml (const std::string& children, const std::string& rootTag = "Parameters")
{
    // rootTag lets cases try other root spellings such as "parameters", "PARAMETERS", "Params" or
    // "ParametersX".
    return declaration + "<" + rootTag + ">" + children + "</" + rootTag + ">";
}

std::string gridXml (const std::string& rows)
{
    return "<GlitchGrid " + rows + "/>";
}

const std::string zeroRow = "0000000000000000";
// Five rows of sixteen zeros, the grid a fresh processor writes; restoring it clears every cell of
// the busy pattern.
const std::string allZeroGrid = gridXml ("row0=\"" + zeroRow + "\" row1=\"" + zeroRow + "\" row2=\"" + zeroRow +
                                         "\" row3=\"" + zeroRow + "\" row4=\"" + zeroRow + "\"");

std::string flatElements (int count)
{
    std::string text;

    // Empty, childless elements that each count toward the element limit without adding any '='
    // characters.
    for (int i = 0; i < count; ++i)
        text += "<E/>";

    return text;
}
/** A block whose root carries the given number of attributes besides the nine parameters. */
std::string rootWithAttributes (int count)
{
    std::string attributes;

    // Names a0, a1 and so on are unique, and each adds one '='; the nine standard PARAM elements
    // follow, so the parameters still restore.
    for (int i = 0; i < count; ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";

    return declaration + "<Parameters" + attributes + ">" + paramsXml() + "</Parameters>";
}

// A written block holds the root, nine PARAM elements and the grid, and 25 '=' characters
// (2 in the declaration, 2 per PARAM, 5 in the grid); the limits are 512 and 2048.
constexpr int spareElements = 512 - 11;
// A case adding exactly spareElements elements or spareEquals attributes reaches a limit only once
// the processor writes the block back with its grid; one more goes over it, as the refused cases
// check.
constexpr int spareEquals = 2048 - 25;

std::string nested (const std::string& tag, int depth)
{
    std::string text;

    // Opens depth elements and then closes them all, so depth 2 with tag "D" gives <D><D></D></D>,
    // each element nested inside the previous one.
    for (int i = 0; i < depth; ++i)
        text += "<" + tag + ">";

    for (int i = 0; i < depth; ++i)
        text += "</" + tag + ">";

    return text;
}

/** Test names for the case tables: each case struct starts with its name. */
struct CaseName
{
    // Used as the name generator for INSTANTIATE_TEST_SUITE_P; gtest builds each test name from
    // the case's name field, so names must be unique and use only letters, digits and underscores.
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& caseInfo) const
    {
        return caseInfo.param.name;
    }
};

// One shared instance serves every case table, since the functor holds no state.
const CaseName caseName;

juce::File testData (const char* name)
{
    // The NEBRISK_TEST_DATA_DIR macro names the folder holding fixtures such as fresh_state.bin.
    return juce::File (NEBRISK_TEST_DATA_DIR).getChildFile (name);
}
} // namespace

//==============================================================================
TEST (StateBlock, FreshProcessorWritesTheFixtureByteForByte)
{
    RavokDistortionProcessor p;
    const auto block = blockOf (p);

    juce::MemoryBlock expected;
    // ASSERT stops the test when the fixture cannot be loaded, instead of comparing against an
    // empty block.
    ASSERT_TRUE (testData ("fresh_state.bin").loadFileAsData (expected)) << "fixture missing";

    // On a mismatch, the streamed texts show where the written XML differs, which a byte dump
    // would hide.
    EXPECT_EQ (block, expected) << "written:  " << textOf (block) << "\nexpected: " << textOf (expected);
}

TEST (StateBlock, FreshProcessorWritesEnvelopeDeclarationAndDefaultsInIdOrder)
{
    RavokDistortionProcessor p;
    const auto block = blockOf (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Requires at least one text byte beyond the 8-byte header and the trailing zero, so the
    // indexing below stays inside the block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The little-endian length counts only the text, leaving out the header and the trailing zero:
    // the block size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0) << "the block must end at the trailing zero byte";

    const auto text = textOf (block);
    // rfind from position 0 is a starts-with test: the declaration must be followed directly by a
    // bare <Parameters> root without attributes.
    EXPECT_EQ (text.rfind (declaration + "<Parameters>", 0), 0u) << text;
    EXPECT_EQ (text.find_first_of ("\r\n\t"), std::string::npos) << "not a single line: " << text;
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    // Nine PARAM elements plus the GlitchGrid, and nothing else.
    ASSERT_EQ (xml->getNumChildElements(), 10);

    // Defaults in written ID order: drive 50, filterCutoff 20000, filterReso 0.71, filterType 0,
    // glitchChaos 50, glitchOn 0, mix 100, mode 0 and output 0.
    const float writtenOrderDefaults[] = {50.0f, 20000.0f, 0.71f, 0.0f, 50.0f, 0.0f, 100.0f, 0.0f, 0.0f};

    for (int i = 0; i < 9; ++i)
    {
        const auto* param = xml->getChildElement (i);
        SCOPED_TRACE (idsInWrittenOrder[i]);
        EXPECT_TRUE (param->hasTagName ("PARAM"));
        EXPECT_EQ (param->getStringAttribute ("id"), idsInWrittenOrder[i]);
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), writtenOrderDefaults[i]);
    }

    const auto* grid = xml->getChildElement (9);
    ASSERT_TRUE (grid->hasTagName ("GlitchGrid"));
    ASSERT_EQ (grid->getNumAttributes(), 5);

    for (int row = 0; row < 5; ++row)
    {
        // Names are checked by position, so the rows must be written as row0 to row4 in that
        // order.
        EXPECT_EQ (grid->getAttributeName (row), "row" + juce::String (row));
        EXPECT_EQ (grid->getAttributeValue (row), juce::String (zeroRow));
    }
}

TEST (StateBlock, RowsAreLowercaseHexWithSixteenAsG)
{
    RavokDistortionProcessor p;

    // Row 1 gets the values 0 to 15 in turn, so each value's character shows up in one string.
    for (int step = 0; step < 16; ++step)
        p.glitchPattern[1][step].store (step);

    p.glitchPattern[4][0].store (16);

    const auto xml = juce::parseXML (juce::String (textOf (blockOf (p))));
    ASSERT_NE (xml, nullptr);
    const auto* grid = xml->getChildByName ("GlitchGrid");
    ASSERT_NE (grid, nullptr);

    EXPECT_EQ (grid->getStringAttribute ("row0"), juce::String (zeroRow));
    EXPECT_EQ (grid->getStringAttribute ("row1"), "0123456789abcdef");
    // 16 has no hex digit, so it is written as g; the other cells of row 4 stay 0.
    EXPECT_EQ (grid->getStringAttribute ("row4"), "g000000000000000");
}

//==============================================================================
struct RoundTripCase
{
    const char* name;
    // Prepares the source processor; its whole state must survive being written and read back.
    std::function<void (RavokDistortionProcessor&)> setUp;
};

// gtest prints a parameter with PrintTo when a case fails, so it shows the case name instead of
// the struct's raw bytes.
void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (StateRoundTrip, AFreshProcessorReadsBackEveryParameterAndCell)
{
    RavokDistortionProcessor source;
    GetParam().setUp (source);
    // The snapshot is taken before writing, so the target is compared against exactly what the
    // source held.
    const auto written = StateSnapshot::of (source);

    RavokDistortionProcessor target;
    restore (target, blockOf (source));

    EXPECT_EQ (StateSnapshot::of (target), written)
        << "read back: " << StateSnapshot::of (target).describe() << "\nwritten:   " << written.describe();
    // Comparing whole blocks as well as snapshots shows that the restored processor adds, drops
    // and reorders nothing.
    EXPECT_EQ (blockOf (target), blockOf (source)) << "a restored processor writes the block it read";
}

INSTANTIATE_TEST_SUITE_P (Cases, StateRoundTrip,
                          ::testing::Values (RoundTripCase{"defaults", [] (RavokDistortionProcessor&) {}},
                                             RoundTripCase{"every_parameter_and_cell_0_to_16", makeBusy},
                                             RoundTripCase{"range_starts",
                                                           [] (RavokDistortionProcessor& p)
                                                           {
                                                               // setValueNotifyingHost takes a normalised value, so
                                                               // 0 puts each parameter at the start of its range;
                                                               // the cells keep their fresh zeros.
                                                               for (auto* param : p.getParameters())
                                                                   param->setValueNotifyingHost (0.0f);
                                                           }},
                                             RoundTripCase{"range_ends",
                                                           [] (RavokDistortionProcessor& p)
                                                           {
                                                               // A normalised 1.0 puts each parameter at the end of
                                                               // its range, and the first cell of each row gets 16,
                                                               // the largest cell value.
                                                               for (auto* param : p.getParameters())
                                                                   param->setValueNotifyingHost (1.0f);

                                                               for (auto& row : p.glitchPattern)
                                                                   row[0].store (16);
                                                           }}),
                          caseName);

//==============================================================================
/** A block the processor accepts, applied over a busy state, and what it should then hold. */
struct AcceptedCase
{
    const char* name;
    std::string text;
    // Edits the busy snapshot into the state expected after the restore; whatever it leaves alone
    // must survive from makeBusy.
    std::function<void (StateSnapshot&)> expect;
    // Handed to wrapStateText as the length written into the header; length_larger_than_data sets
    // it to 100000, more than the text holds.
    juce::int64 declaredLength = -1;
    // When true, the block loses its last byte, the trailing zero, before it is restored.
    bool withoutTrailingZero = false;
};

void PrintTo (const AcceptedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateAccepted : public ::testing::TestWithParam<AcceptedCase>
{
};

TEST_P (StateAccepted, RestoresWhatItCanAndWritesBackWhatItHolds)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;
    makeBusy (p);

    // Starting from the busy state means each case only states what its block changes.
    auto expected = StateSnapshot::of (p);
    c.expect (expected);

    auto block = wrapStateText (c.text, c.declaredLength);

    if (c.withoutTrailingZero)
        block.setSize (block.getSize() - 1);

    restore (p, block);
    const auto restored = StateSnapshot::of (p);

    // nearlyEquals allows the small float differences that snapping and clamping can leave, unlike
    // the exact comparison at the end.
    EXPECT_TRUE (restored.nearlyEquals (expected))
        << "restored: " << restored.describe() << "\nexpected: " << expected.describe();

    // What it writes now is one well-formed block holding exactly what the processor holds.
    const auto written = blockOf (p);
    // Parses the span between the 8-byte header and the trailing zero as UTF-8.
    const auto xml = juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (written.getData()) + 8, (int) written.getSize() - 9));
    ASSERT_NE (xml, nullptr) << textOf (written);
    EXPECT_EQ (xml->getTagName(), "Parameters");

    int grids = 0;

    for (auto* child : xml->getChildIterator())
    {
        grids += child->getTagName() == "GlitchGrid" ? 1 : 0;

        // Only PARAM elements whose id names a real parameter are checked; foreign elements and
        // unknown IDs give null and are skipped.
        const auto* value = child->getTagName() == "PARAM"
                                ? p.parameters.getRawParameterValue (child->getStringAttribute ("id"))
                                : nullptr;

        if (value != nullptr)
        {
            // The -12345 fallback makes a PARAM without a value attribute fail instead of reading
            // as 0; every PARAM for an ID, duplicates included, must show the value the processor
            // holds.
            EXPECT_EQ ((float) child->getDoubleAttribute ("value", -12345.0), value->load())
                << child->getStringAttribute ("id") << " written as " << child->getStringAttribute ("value");
        }
    }

    EXPECT_EQ (grids, 1);
    // The grid must be the last child, after every kept foreign element and parameter.
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "GlitchGrid");

    RavokDistortionProcessor again;
    restore (again, written);
    // Exact equality here: the written values are already snapped and clamped, so reading them a
    // second time changes nothing.
    EXPECT_EQ (StateSnapshot::of (again), restored) << "the written block must read back to the same state";
}

namespace
{
void takeRestoredParams (StateSnapshot& s)
{
    // Cells stay as makeBusy set them, which fits blocks whose grid is missing or leaves the
    // pattern unchanged.
    s.params = restoredParams;
}

std::function<void (StateSnapshot&)> restoredParamsAnd (std::function<void (StateSnapshot&)> more)
{
    // more is captured by value, so the returned function stays valid after this call returns.
    return [more] (StateSnapshot& s)
    {
        takeRestoredParams (s);
        more (s);
    };
}

std::function<void (StateSnapshot&)> withParam (ParamIndex index, float value)
{
    // Replaces one entry of restoredParams, indexed in host order; for example, withParam (output,
    // 6.0f) expects restoredParams with output at 6.
    return restoredParamsAnd ([=] (StateSnapshot& s) { s.params[(size_t) index] = value; });
}

std::function<void (StateSnapshot&)> withRow (int row, std::vector<int> leadingCells)
{
    return restoredParamsAnd (
        [=] (StateSnapshot& s)
        {
            // Only the first leadingCells.size() steps change; the rest of the row, and every
            // other row, keep their busy values.
            for (size_t step = 0; step < leadingCells.size(); ++step)
                s.cells[(size_t) row][step] = leadingCells[step];
        });
}

std::string withRow2 (const std::string& row2)
{
    // The grid names only row2, so rows 0, 1, 3 and 4 keep their busy cells.
    return stateXml (paramsXml() + gridXml ("row2=\"" + row2 + "\""));
}

// Restoring this sets every parameter to restoredParams and clears every cell.
const std::string fullText = stateXml (paramsXml() + allZeroGrid);
} // namespace

// Worked cases: "x-? h&amp;é7" reads as eight characters (x, -, ?, space, h, &, é, 7), so seven
// zeros precede the 7 at step 7; "5e0000000000001" is 5e1, which gives 50; "530e-900", the
// overlong 0 and "019000" make 530e-9000019000, which reads as 0 and clamps to filterCutoff's
// start of 20; "33.33" snaps to 33.3; output 9 clamps to its end of 6; filterType 7 clamps to 2;
// glitchOn 0.7 reads as on; mix given no value takes its default of 100.
INSTANTIATE_TEST_SUITE_P (
    Cases, StateAccepted,
    ::testing::Values (
        AcceptedCase{"complete_block", fullText, restoredParamsAnd ([] (StateSnapshot& s) { s.cells = {}; })},
        AcceptedCase{"root_in_lower_case", stateXml (paramsXml() + allZeroGrid, "parameters"),
                     restoredParamsAnd ([] (StateSnapshot& s) { s.cells = {}; })},
        AcceptedCase{"root_in_upper_case", stateXml (paramsXml(), "PARAMETERS"), takeRestoredParams},
        AcceptedCase{"row2_is_a", withRow2 ("a"), withRow (2, {10})},
        AcceptedCase{"short_row_replaces_first_cells", withRow2 ("12g"), withRow (2, {1, 2, 16})},
        AcceptedCase{"characters_after_the_16th_ignored", withRow2 ("fedcba9876543210ffff"),
                     withRow (2, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0})},
        AcceptedCase{"upper_case_hex_and_G", withRow2 ("ABCDEFG"), withRow (2, {10, 11, 12, 13, 14, 15, 16})},
        AcceptedCase{"other_characters_read_as_0",
                     withRow2 ("x-? h&amp;\xc3\xa9"
                               "7"),
                     withRow (2, {0, 0, 0, 0, 0, 0, 0, 7})},
        AcceptedCase{"empty_row_unchanged", withRow2 (""), takeRestoredParams},
        AcceptedCase{"missing_glitch_grid_keeps_pattern", stateXml (paramsXml()), takeRestoredParams},
        AcceptedCase{"glitch_grid_in_other_case_is_not_the_grid",
                     stateXml (paramsXml() + "<glitchgrid row0=\"ffff\"/>"), takeRestoredParams},
        AcceptedCase{"first_of_two_grids_is_read",
                     stateXml (paramsXml() + gridXml ("row0=\"1\"") + gridXml ("row0=\"2\"")), withRow (0, {1})},
        AcceptedCase{"length_larger_than_data", fullText, restoredParamsAnd ([] (StateSnapshot& s) { s.cells = {}; }),
                     100000},
        AcceptedCase{"text_ends_at_a_zero_byte", fullText + std::string (1, '\0') + "<garbage",
                     restoredParamsAnd ([] (StateSnapshot& s) { s.cells = {}; })},
        AcceptedCase{"missing_param_keeps_its_value", stateXml (paramsXml ("drive", "-")), withParam (drive, 12.3f)},
        AcceptedCase{"param_without_value_takes_default", stateXml (paramsXml ("mix", "-") + "<PARAM id=\"mix\"/>"),
                     withParam (mix, 100.0f)},
        AcceptedCase{"value_off_step_snaps", stateXml (paramsXml ("drive", "33.33")), withParam (drive, 33.3f)},
        AcceptedCase{"value_above_range_clamps", stateXml (paramsXml ("output", "9")), withParam (output, 6.0f)},
        AcceptedCase{"value_nan_takes_default", stateXml (paramsXml ("filterReso", "nan")),
                     withParam (filterReso, 0.71f)},
        AcceptedCase{"bool_nan_takes_default", stateXml (paramsXml ("glitchOn", "NaN")), withParam (glitchOn, 0.0f)},
        AcceptedCase{"choice_nan_takes_default", stateXml (paramsXml ("mode", "-nan")), withParam (mode, 0.0f)},
        AcceptedCase{"value_inf_clamps_to_end", stateXml (paramsXml ("filterCutoff", "inf")),
                     withParam (filterCutoff, 20000.0f)},
        AcceptedCase{"value_minus_inf_clamps_to_start", stateXml (paramsXml ("mix", "-inf")), withParam (mix, 0.0f)},
        AcceptedCase{"value_beyond_float_clamps", stateXml (paramsXml ("glitchChaos", "1e300")),
                     withParam (glitchChaos, 100.0f)},
        AcceptedCase{"value_with_a_huge_exponent", stateXml (paramsXml ("drive", "5e00000390000019000")),
                     withParam (drive, 100.0f)},
        AcceptedCase{"value_with_a_huge_negative_exponent", stateXml (paramsXml ("drive", "5e-390000019000")),
                     withParam (drive, 0.0f)},
        AcceptedCase{"value_with_a_long_zero_exponent", stateXml (paramsXml ("filterCutoff", "5e0000000000001")),
                     withParam (filterCutoff, 50.0f)},
        // JUCE reads the overlong pair C0 B0 as the digit 0, which must count in the exponent.
        AcceptedCase{"value_with_an_exponent_digit_in_an_overlong_pair",
                     stateXml (paramsXml ("filterCutoff", "530e-900\xc0\xb0"
                                                          "019000")),
                     withParam (filterCutoff, 20.0f)},
        AcceptedCase{"value_too_long_to_be_a_number", stateXml (paramsXml ("drive", "1" + std::string (300, '0'))),
                     withParam (drive, 50.0f)},
        AcceptedCase{"value_not_a_number_reads_as_0_then_clamps", stateXml (paramsXml ("filterCutoff", "loud")),
                     withParam (filterCutoff, 20.0f)},
        AcceptedCase{"choice_above_range_clamps", stateXml (paramsXml ("filterType", "7")),
                     withParam (filterType, 2.0f)},
        AcceptedCase{"bool_above_half_is_on", stateXml (paramsXml ("glitchOn", "0.7")), withParam (glitchOn, 1.0f)},
        AcceptedCase{"duplicate_value_first_wins",
                     stateXml (paramsXml ("drive", "-") + "<PARAM id=\"drive\" value=\"20.0\" value=\"80.0\"/>"),
                     withParam (drive, 20.0f)},
        // JUCE binds a parameter to the last element naming it; the first must not be written stale.
        AcceptedCase{"last_of_two_params_for_an_id_runs_and_both_are_written_so",
                     stateXml (paramsXml() + "<PARAM id=\"filterCutoff\" value=\"20000.0\"/>"),
                     withParam (filterCutoff, 20000.0f)},
        AcceptedCase{"misspelt_value_attribute_takes_default",
                     stateXml (paramsXml ("glitchOn", "-") + "<PARAM id=\"glitchOn\" valulue=\"50.0\"/>"),
                     withParam (glitchOn, 0.0f)},
        AcceptedCase{"value_snapping_to_the_current_value", stateXml (paramsXml ("drive", "12.3001")),
                     withParam (drive, 12.3f)},
        AcceptedCase{"value_far_below_range", stateXml (paramsXml ("output", "-1e9")), withParam (output, -24.0f)},
        AcceptedCase{"other_element_with_a_parameter_id_is_not_a_parameter",
                     stateXml (paramsXml() + "<APRAM id=\"drive\" value=\"5e000003900000190\"/><X id=\"mix\"/>"),
                     takeRestoredParams},
        AcceptedCase{"binary_attributes_kept", stateXml (paramsXml() + "<E base64:a=\"3.abcd\" base64:b=\"no dot\"/>"),
                     takeRestoredParams},
        AcceptedCase{"foreign_content_kept",
                     stateXml ("<Extra a=\"1\"><Inner/>text<![CDATA[x]]><!-- c --></Extra>" + paramsXml()),
                     takeRestoredParams},
        AcceptedCase{"elements_up_to_the_limit_as_written", stateXml (paramsXml() + flatElements (spareElements)),
                     takeRestoredParams},
        AcceptedCase{"attributes_up_to_the_limit_as_written", rootWithAttributes (spareEquals), takeRestoredParams},
        AcceptedCase{"characters_beyond_unicode_written_and_read_back",
                     declaration + "<Parameters a=\"&#x1FFFFF;&#xFFFFFFFF;&#x10FFFF;\">" + paramsXml() +
                         "</Parameters>",
                     takeRestoredParams},
        AcceptedCase{"nesting_within_the_limit", stateXml (paramsXml() + nested ("Deep", 400)), takeRestoredParams}),
    caseName);

//==============================================================================
/** A block the processor must refuse: nothing changes, neither parameters, pattern nor tree. */
struct RefusedCase
{
    const char* name;
    // Builds the block when the case runs, since some cases derive it from a fresh processor's
    // output.
    std::function<juce::MemoryBlock()> block;
};

void PrintTo (const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (StateRefused, ChangesNothing)
{
    RavokDistortionProcessor p;
    makeBusy (p);
    // Both the snapshot and the written block are captured, so a refused restore must leave
    // foreign tree content alone as well as parameters and cells.
    const auto before = StateSnapshot::of (p);
    const auto blockBefore = blockOf (p);

    const auto block = GetParam().block();
    restore (p, block);

    EXPECT_EQ (StateSnapshot::of (p), before) << StateSnapshot::of (p).describe();
    EXPECT_EQ (blockOf (p), blockBefore);
}

namespace
{
juce::MemoryBlock freshBlock()
{
    RavokDistortionProcessor fresh;
    return blockOf (fresh);
}

juce::MemoryBlock firstBytes (juce::MemoryBlock block, size_t size)
{
    // setSize shrinks the copy to its first size bytes; a size of 8 leaves only the header.
    block.setSize (size);
    return block;
}

juce::MemoryBlock withLengthField (juce::uint32 length)
{
    auto block = freshBlock();
    // swapIfBigEndian puts the value in memory as little-endian bytes on any host before it
    // overwrites offsets 4 to 7.
    const auto le = juce::ByteOrder::swapIfBigEndian (length);
    block.copyFrom (&le, 4, 4);
    return block;
}

juce::MemoryBlock reversedMagic()
{
    auto block = freshBlock();
    // Reversing the four leading bytes keeps their values but changes their order, so only a check
    // of the exact sequence refuses it.
    std::reverse (block.begin(), block.begin() + 4);
    return block;
}

} // namespace

// length_negative writes 0xffffffff, which is -1 when read as a signed 32-bit length; text_empty
// holds only the zero byte; the self-referring entity a expands to two copies of itself; nesting
// 600 deep is refused where 400 is accepted; the one-over cases add 502 elements or 2024
// attributes, within the limits as read but over 512 or 2048 once the grid is added on write.
INSTANTIATE_TEST_SUITE_P (
    Cases, StateRefused,
    ::testing::Values (
        RefusedCase{"empty", [] { return juce::MemoryBlock(); }},
        RefusedCase{"eight_bytes", [] { return firstBytes (freshBlock(), 8); }},
        RefusedCase{"reversed_magic", reversedMagic}, RefusedCase{"length_zero", [] { return withLengthField (0); }},
        RefusedCase{"length_negative", [] { return withLengthField (0xffffffffu); }},
        RefusedCase{"text_empty", [] { return wrapStateText (std::string (1, '\0')); }},
        RefusedCase{"not_xml", [] { return wrapStateText ("hello"); }},
        RefusedCase{"unclosed_root", [] { return wrapStateText (declaration + "<Parameters>" + paramsXml()); }},
        RefusedCase{"truncated_block", [] { return firstBytes (freshBlock(), 200); }},
        RefusedCase{"other_root", [] { return wrapStateText (stateXml (paramsXml(), "Params")); }},
        RefusedCase{"root_with_suffix", [] { return wrapStateText (stateXml (paramsXml(), "ParametersX")); }},
        RefusedCase{"invalid_utf8", [] { return wrapStateText ("\xff\xfe\xc3<\xf0\x9f"); }},
        // JUCE would step past the end of the text on these.
        RefusedCase{"lead_byte_at_the_very_end",
                    []
                    {
                        // The declared length of 100000 exceeds the data, so only the block's size
                        // bounds the text.
                        auto block = wrapStateText (stateXml (paramsXml()) + "\xf0", 100000);
                        block.setSize (block.getSize() - 1); // no zero byte after the lead byte
                        return block;
                    }},
        RefusedCase{"lead_byte_before_the_zero_byte",
                    [] { return wrapStateText (declaration + "<Parameters a=\"\xff\xff"); }},
        RefusedCase{"lead_byte_without_continuation",
                    [] { return wrapStateText (stateXml (paramsXml()) + "<E a=\"\xe0x\"/>"); }},
        // Stepping back over these stray bytes, JUCE's parser would read the entity before them
        // again and again, growing the value for ever.
        RefusedCase{"continuation_bytes_after_an_entity",
                    [] { return wrapStateText (stateXml (paramsXml() + "<E a=\"x&\xa3\xa3y\"/>")); }},
        RefusedCase{"hex_escape_cut_off_by_the_end",
                    [] { return wrapStateText (declaration + "<Parameters a=\"&#x1f"); }},
        RefusedCase{"processing_instruction_before_text",
                    [] { return wrapStateText (stateXml ("<?pi x?>text" + paramsXml())); }},
        RefusedCase{"binary_attribute_announcing_more_than_it_holds",
                    [] { return wrapStateText (stateXml (paramsXml() + "<E base64:a=\"123456789.abcd\"/>")); }},
        RefusedCase{"binary_attribute_with_a_negative_size",
                    [] { return wrapStateText (stateXml (paramsXml() + "<E base64:a=\"-1.abcd\"/>")); }},
        RefusedCase{"document_type_with_entities",
                    []
                    {
                        return wrapStateText ("<!DOCTYPE Parameters [<!ENTITY a \"&a;&a;\">]><Parameters v=\"&a;\">" +
                                              paramsXml() + "</Parameters>");
                    }},
        RefusedCase{"nesting_beyond_the_limit",
                    [] { return wrapStateText (stateXml (paramsXml() + nested ("Deep", 600))); }},
        // Within the limits as read, but not as it would be written (with the grid added).
        RefusedCase{"one_element_over_the_limit_as_written",
                    [] { return wrapStateText (stateXml (paramsXml() + flatElements (spareElements + 1))); }},
        RefusedCase{"one_attribute_over_the_limit_as_written",
                    [] { return wrapStateText (rootWithAttributes (spareEquals + 1)); }},
        RefusedCase{"too_many_attributes", [] { return wrapStateText (rootWithAttributes (3000)); }},
        RefusedCase{"too_many_elements", [] { return wrapStateText (stateXml (paramsXml() + flatElements (600))); }}),
    caseName);

//==============================================================================
TEST (StateRestore, WritesExactlyOneGlitchGridLastWithThePatternOfTheMoment)
{
    RavokDistortionProcessor p;
    // The block holds a grid, the parameters without mix, a second grid and a foreign Extra
    // element, in that order.
    restore (p, wrapStateText (
                    stateXml (gridXml ("row0=\"1\"") + paramsXml ("mix", "-") + gridXml ("row0=\"2\"") + "<Extra/>")));
    p.glitchPattern[3][5].store (4); // the grid editor draws after the restore

    // The text is taken after the cell change, so the grid must be built from the pattern at write
    // time rather than kept from the restore.
    const auto xml = juce::parseXML (juce::String (textOf (blockOf (p))));
    ASSERT_NE (xml, nullptr);

    juce::StringArray tags;

    // Each PARAM is tagged with its id so the joined string shows the parameter order.
    for (auto* child : xml->getChildIterator())
        tags.add (child->getTagName() + (child->hasTagName ("PARAM") ? ":" + child->getStringAttribute ("id") : ""));

    // Elements keep the order read, a parameter the block lacked follows, then the one grid.
    EXPECT_EQ (tags.joinIntoString (" "),
               "PARAM:drive PARAM:filterCutoff PARAM:filterReso PARAM:filterType PARAM:glitchChaos PARAM:glitchOn "
               "PARAM:mode PARAM:output Extra PARAM:mix GlitchGrid");

    const auto* grid = xml->getChildElement (xml->getNumChildElements() - 1);
    // Cell 0 of row 0 is 1 from the first grid read, and the other cells keep the fresh
    // processor's zeros.
    EXPECT_EQ (grid->getStringAttribute ("row0"), "1000000000000000");
    // Step 5 of row 3 holds the 4 stored after the restore.
    EXPECT_EQ (grid->getStringAttribute ("row3"), "0000040000000000");
}

TEST (StateRestore, KeepsRootAttributesAndForeignElements)
{
    RavokDistortionProcessor p;
    // The root is lowercase and carries an attribute with an escaped ampersand, and a foreign
    // element precedes the parameters.
    restore (p, wrapStateText (declaration + "<parameters host=\"x&amp;y\"><Extra a=\"1\"><Inner b=\"2\"/></Extra>" +
                               paramsXml() + "</parameters>"));

    const auto text = textOf (blockOf (p));

    // The root is written back as Parameters, with its attribute still escaped and Extra still
    // ahead of the first PARAM.
    EXPECT_EQ (
        text.rfind (declaration + "<Parameters host=\"x&amp;y\"><Extra a=\"1\"><Inner b=\"2\"/></Extra><PARAM", 0), 0u)
        << text;
}

TEST (StateRestore, NoParameterIsEverNaNOrOutOfRange)
{
    // One block with every hostile value at once; each parameter must end finite and in range.
    std::string params;
    // Paired by position with idsInWrittenOrder: drive gets "nan", filterCutoff "-nan", filterReso
    // "inf", filterType "-inf", glitchChaos "1e39", glitchOn "-1e39", mix an empty string, mode
    // "0x10" and output "1e-50".
    const char* hostile[] = {"nan", "-nan", "inf", "-inf", "1e39", "-1e39", "", "0x10", "1e-50"};
    int i = 0;

    for (const auto* id : idsInWrittenOrder)
        params += paramXml (id, hostile[i++]);

    RavokDistortionProcessor p;
    restore (p, wrapStateText (stateXml (params)));

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // ASSERT stops the test before a null pointer from a non-ranged parameter is used.
        ASSERT_NE (ranged, nullptr);
        const auto value = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();

        EXPECT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        EXPECT_GE (value, range.start) << ranged->getParameterID();
        EXPECT_LE (value, range.end) << ranged->getParameterID();
    }

    // No parameter ID contains "nan" or "inf", so any match would be a written non-finite value.
    EXPECT_EQ (textOf (blockOf (p)).find ("nan"), std::string::npos);
    EXPECT_EQ (textOf (blockOf (p)).find ("inf"), std::string::npos);
}

//==============================================================================
// A host's NaN (or a raw infinity) runs as the parameter's last good value; a save writes that
// value, so the state reopens as the session sounded.
namespace
{
struct NonFiniteCase
{
    const char* name;
    float value;
    bool throughTheHost; // setValueNotifyingHost, which clamps infinities but lets NaN through
};

// Lets gtest print a failing case by its name.
std::ostream& operator<< (std::ostream& os, const NonFiniteCase& c)
{
    return os << c.name;
}

struct StateSave : ::testing::TestWithParam<NonFiniteCase>
{
};
} // namespace

TEST_P (StateSave, WritesTheValueTheAudioRunsWithNotANonFiniteOne)
{
    const auto& c = GetParam();

    for (const auto* id : idsInWrittenOrder)
    {
        SCOPED_TRACE (id);
        auto busy = std::make_unique<RavokDistortionProcessor>();
        makeBusy (*busy);
        // An untouched busy processor gives the expected state: the values the audio last ran with
        // before the bad value arrived.
        const auto expected = StateSnapshot::of (*busy);

        auto p = std::make_unique<RavokDistortionProcessor>();
        makeBusy (*p);
        // One block is run first, so the processor has worked with the busy values before a
        // non-finite value arrives.
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock (buffer, midi);

        auto* raw = p->parameters.getRawParameterValue (id);

        // When the host path leaves a finite value, as choice and bool parameters do with NaN and
        // as happens whenever it is skipped, the raw atomic is overwritten so the non-finite value
        // still reaches processing.
        if (c.throughTheHost)
            p->parameters.getParameter (id)->setValueNotifyingHost (c.value);

        // JUCE's choice and bool parameters turn a NaN into a number themselves.
        if (std::isfinite (raw->load()))
            raw->store (c.value);

        buffer.clear();
        // This second block runs with the non-finite value in place.
        p->processBlock (buffer, midi);

        const auto saved = blockOf (*p);
        const auto text = textOf (saved);
        EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
        EXPECT_EQ (text.find ("inf"), std::string::npos) << text;

        auto reopened = std::make_unique<RavokDistortionProcessor>();
        restore (*reopened, saved);
        // The reopened state must equal the busy snapshot, showing that the save wrote the last
        // good value.
        EXPECT_EQ (StateSnapshot::of (*reopened), expected) << StateSnapshot::of (*reopened).describe();
    }
}

// Test names come from each case's name, for example
// NonFinite/StateSave.WritesTheValueTheAudioRunsWithNotANonFiniteOne/PlusInfinity.
INSTANTIATE_TEST_SUITE_P (
    NonFinite, StateSave,
    ::testing::Values (NonFiniteCase{"NaNFromTheHost", std::numeric_limits<float>::quiet_NaN(), true},
                       NonFiniteCase{"PlusInfinity", std::numeric_limits<float>::infinity(), false},
                       NonFiniteCase{"MinusInfinity", -std::numeric_limits<float>::infinity(), false}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
