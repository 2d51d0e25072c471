/*
 * Tests the editor's CHAOS and RESET buttons, its typed value boxes, mouse reach through the
 * overlay and knob drags, each against the processor the EditorFixture provides. CHAOS tests seed
 * the editor's own generator through GuiProbe and run the action thousands of times. Each run must
 * leave every glitch row well formed, keep each parameter inside its bounds and on its step, and
 * over all runs give choice shares near the expected values. The gesture tests attach one listener
 * to every parameter, press a button, and read the recorded begin, value and end events back in
 * order.
 */
#include "helpers/EditorFixture.h"
#include "helpers/ProcessorProbe.h"

#include <array>
#include <cmath>

namespace
{
// The six continuous parameters: RESET must put each at normalised 0.5, and two identically seeded
// CHAOS runs must give each the same plain value.
const char* const continuousIds[] = {"drive", "mix", "output", "filterCutoff", "filterReso", "glitchChaos"};

::testing::AssertionResult wellFormedRows (RavokDistortionProcessor& p)
{
    // Reads each of the 5 rows of 16 steps as a run of blocks. A cell holding n in 1..4 starts a
    // block that covers n steps, and the n-1 cells after it must be 0. A 0 outside any block is an
    // empty step. For example 2,0,3,0,0,1,... passes, but 2,1 fails because the cell under the
    // block is not 0.
    for (int r = 0; r < 5; ++r)
    {
        for (int s = 0; s < 16;)
        {
            const auto n = p.glitchPattern[r][s].load();
            // Any value outside 0..4 is rejected before it is used as a block length.
            if (n < 0 || n > 4)
                return ::testing::AssertionFailure() << "row " << r << " step " << s << " holds " << n;
            if (n == 0)
            {
                ++s;
                continue;
            }
            // A block of 3 at step 14 would need steps 14, 15 and 16, which is past the last step
            // (15), so it fails here.
            if (s + n > 16)
                return ::testing::AssertionFailure() << "row " << r << ": block of " << n << " at " << s << " overruns";
            for (int k = s + 1; k < s + n; ++k)
                if (p.glitchPattern[r][k].load() != 0)
                    return ::testing::AssertionFailure() << "row " << r << ": cell " << k << " under a block is not 0";
            // Jumps past the whole block so its covered zeros are not read again as empty steps.
            s += n;
        }
    }
    return ::testing::AssertionSuccess();
}

bool onStep (float value, float step)
{
    return std::abs (value / step - std::round (value / step)) < 1.0e-3f;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, ResetClearsThePatternAndCentresTheParameters)
{
    // Stores one cell per row (row r at step 3r, holding r+1) so that RESET has content to clear.
    for (int r = 0; r < 5; ++r)
        processor->glitchPattern[r][r * 3].store (r + 1);
    // Moves continuous and choice parameters away from their centres and first items, so the
    // checks after the click cannot pass on values the fixture started with.
    setPlain ("drive", 80.0f);
    setPlain ("filterCutoff", 300.0f);
    setPlain ("output", -20.0f);
    setPlain ("mode", 3.0f);
    setPlain ("filterType", 2.0f);

    ScopedDesktopWindow window (*editor);
    // A real click through the window peer, so the reset button is reached by hit testing as a
    // user would reach it.
    MouseDriver (window.peer()).click (centreOf (GuiProbe::resetButton (*editor)));

    for (int r = 0; r < 5; ++r)
        for (int s = 0; s < 16; ++s)
            ASSERT_EQ (processor->glitchPattern[r][s].load(), 0) << "cell [" << r << "][" << s << "]";

    // RESET puts each choice on its first item.
    EXPECT_EQ (GuiProbe::modeBox (*editor).getText(), "HARD CLIP");
    EXPECT_EQ (GuiProbe::filterTypeBox (*editor).getText(), "LOWPASS");
    for (const auto* id : continuousIds)
        EXPECT_NEAR (param (id).getValue(), 0.5f, 1.0e-3f) << id;
    // Normalised 0.5 goes through the cutoff range's skew to 2002 Hz. The value box test shows the
    // default cutoff as 20000 Hz.
    EXPECT_FLOAT_EQ (plain ("filterCutoff"), 2002.0f) << "the middle of the skewed range, not the default";
    EXPECT_FLOAT_EQ (plain ("drive"), 50.0f);
}

//==============================================================================
class EditorChaos : public EditorFixture
{
protected:
    // Calls the button's onClick directly, with no mouse hit testing, so 3000 runs stay quick.
    void chaos() { GuiProbe::chaosButton (*editor).onClick(); }
};

TEST_F (EditorChaos, ManySeededRunsStayWellFormedAndInRange)
{
    // A fixed seed makes the whole sequence of runs repeatable.
    GuiProbe::chaosRandom (*editor).setSeed (20240611);
    const auto& cutoffRange = param ("filterCutoff").getNormalisableRange();
    const auto& resoRange = param ("filterReso").getNormalisableRange();
    // Maps a plain value linearly to 0..1 over the range's start and end, then passes that
    // fraction through convertFrom0to1, which applies the range's skew. This gives the skewed
    // bounds that cutoff and reso are checked against.
    const auto skewed = [] (const juce::NormalisableRange<float>& range, float v)
    { return range.convertFrom0to1 ((v - range.start) / (range.end - range.start)); };

    struct Interval
    {
        const char* id;
        float lo, hi, step;
    };
    // Plain bounds and a 0.1 step expected of CHAOS for the four unskewed parameters.
    const Interval unskewed[] = {{"drive", 10.0f, 90.0f, 0.1f},
                                 {"mix", 50.0f, 100.0f, 0.1f},
                                 {"output", -12.0f, 3.0f, 0.1f},
                                 {"glitchChaos", 20.0f, 90.0f, 0.1f}};

    // With 3000 runs, a share of 1/3 has a standard error of about sqrt((1/3)(2/3)/3000) ≈ 0.0086,
    // so the ±0.03 tolerance below is about 3.5 standard errors wide.
    constexpr int runs = 3000;
    std::array<int, 4> modeCounts{};
    std::array<int, 3> filterCounts{};
    int blocks = 0;

    for (int run = 0; run < runs; ++run)
    {
        chaos();
        ASSERT_TRUE (wellFormedRows (*processor)) << "run " << run;

        for (const auto& in : unskewed)
        {
            const auto v = plain (in.id);
            // The 1e-4 margin lets a value that equals a bound pass despite float rounding.
            ASSERT_TRUE (v >= in.lo - 1.0e-4f && v <= in.hi + 1.0e-4f) << in.id << " = " << v << " in run " << run;
            ASSERT_TRUE (onStep (v, in.step)) << in.id << " = " << v << " is not on its step";
        }

        const auto cutoff = plain ("filterCutoff");
        // floor and ceil widen the skewed bounds out to whole hertz, because the cutoff is checked
        // next to lie on a 1 Hz step.
        ASSERT_TRUE (cutoff >= std::floor (skewed (cutoffRange, 200.0f)) &&
                     cutoff <= std::ceil (skewed (cutoffRange, 15000.0f)))
            << "filterCutoff " << cutoff << " in run " << run;
        ASSERT_TRUE (onStep (cutoff, 1.0f));
        const auto reso = plain ("filterReso");
        // Reso has no step check, so its bounds get a plain ±0.01 margin.
        ASSERT_TRUE (reso >= skewed (resoRange, 0.5f) - 0.01f && reso <= skewed (resoRange, 5.0f) + 0.01f)
            << "filterReso " << reso << " in run " << run;

        // The plain choice value is an index: 0..3 for mode and 0..2 for filterType, which matches
        // the array sizes.
        ++modeCounts[(size_t) plain ("mode")];
        ++filterCounts[(size_t) plain ("filterType")];
        // In a well-formed row each non-zero cell starts one block, so this counts blocks across
        // all five rows.
        for (auto& row : processor->glitchPattern)
            for (auto& cell : row)
                blocks += cell.load() > 0 ? 1 : 0;
    }

    // A choice rounds its normalised value: the end choices get half a share.
    const double modeShare[] = {1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (modeCounts[i] / (double) runs, modeShare[i], 0.03) << "mode choice " << i;
    const double filterShare[] = {0.25, 0.5, 0.25};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (filterCounts[i] / (double) runs, filterShare[i], 0.03) << "filterType choice " << i;

    // Each free step starts a block with probability 1/4 and blocks average 2.5 steps: about 2.5 per row.
    const auto blocksPerRow = blocks / (runs * 5.0);
    // Blocks per row averaged over 3000×5 rows. The window from 2.0 to 3.2 brackets the expected
    // value.
    EXPECT_GT (blocksPerRow, 2.0);
    EXPECT_LT (blocksPerRow, 3.2);
}

TEST_F (EditorChaos, DrawsFromItsOwnGeneratorOnly)
{
    // Same seed, same result: the action draws from the editor's generator alone.
    auto otherProcessor = std::make_unique<RavokDistortionProcessor>();
    // A second editor on a second processor, so two CHAOS runs can be compared side by side.
    auto otherEditor = std::make_unique<RavokDistortionEditor> (*otherProcessor);
    GuiProbe::chaosRandom (*editor).setSeed (99);
    GuiProbe::chaosRandom (*otherEditor).setSeed (99);

    // The processor's own generator is left alone: its next draw matches an untouched twin's.
    processor->setRandomSeed (5);
    otherProcessor->setRandomSeed (5);
    chaos();
    GuiProbe::chaosButton (*otherEditor).onClick();

    // Same editor seed, so every cell and every continuous value must match between the two
    // processors.
    for (int r = 0; r < 5; ++r)
        for (int s = 0; s < 16; ++s)
            ASSERT_EQ (processor->glitchPattern[r][s].load(), otherProcessor->glitchPattern[r][s].load());
    for (const auto* id : continuousIds)
        EXPECT_EQ (plain (id), otherProcessor->parameters.getRawParameterValue (id)->load()) << id;

    // The twin gets the same processor seed but sees no CHAOS. Copying glitchChaos into it makes
    // its initGlitchEffect input match the first processor's, leaving generator state as the only
    // possible difference.
    auto twin = std::make_unique<RavokDistortionProcessor>();
    twin->setRandomSeed (5);
    twin->parameters.getParameter ("glitchChaos")->setValueNotifyingHost (param ("glitchChaos").getValue());
    processor->initGlitchEffect (2);
    twin->initGlitchEffect (2);
    // Equal crushBits after the same initGlitchEffect (2) shows both processor generators stood at
    // the same point.
    EXPECT_EQ (ProcessorProbe{*processor}.crushBits(), ProcessorProbe{*twin}.crushBits())
        << "CHAOS drew from the processor's generator";

    otherEditor.reset();
}

//==============================================================================
struct ValueBoxCase
{
    // Parameter id used to find the knob.
    const char* id;
    // Text the value box must show before any input.
    const char* shownAtDefault;
    // Text typed into the box's editor.
    const char* typed;
    // Plain parameter value expected after the typed text is committed.
    float expectedPlain;
    // Text the box must show afterwards.
    const char* shownAfter;
};

class EditorValueBox : public EditorFixture, public ::testing::WithParamInterface<ValueBoxCase>
{
protected:
    // Linear search over GuiProbe's id and slider pairs. Returns nullptr when no knob has that id.
    juce::Slider* slider (const juce::String& id)
    {
        for (auto& [paramId, s] : GuiProbe::sliders (*editor))
            if (paramId == id)
                return s;
        return nullptr;
    }

    // Takes the slider's first Label child as its value box. Returns nullptr if the slider has
    // none.
    static juce::Label* valueBox (juce::Slider& s)
    {
        for (auto* child : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
};

TEST_P (EditorValueBox, ShowsTextWithSuffixAndAcceptsTypedInput)
{
    const auto& c = GetParam();
    auto* knob = slider (c.id);
    ASSERT_NE (knob, nullptr) << "no knob for " << c.id;
    auto* box = valueBox (*knob);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), c.shownAtDefault);
    // The box must accept typing, or showEditor below gives no text editor.
    EXPECT_TRUE (box->isEditable());

    // On screen, as a user sees it: the text editor takes the keyboard focus.
    ScopedDesktopWindow window (*editor);
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    // Sets the text without a change notification. Only the return key press below commits it.
    typing->setText (c.typed, false);
    typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the text editor posts its return key

    // The 1e-4 tolerance allows for float error after the typed value is snapped to the
    // parameter's step.
    EXPECT_NEAR (plain (c.id), c.expectedPlain, 1.0e-4f) << "typed '" << c.typed << "'";
    EXPECT_EQ (box->getText(), c.shownAfter);
}

// Each case shows parsing and snapping. "33.33" lands on the 0.1 step as 33.3, "440.4" lands on
// 440 Hz, and "25%" and "-6.5 dB" show that a typed suffix is accepted. The name generator turns
// each case's id into its test name.
INSTANTIATE_TEST_SUITE_P (Knobs, EditorValueBox,
                          ::testing::Values (ValueBoxCase{"drive", "50.0%", "33.33", 33.3f, "33.3%"},
                                             ValueBoxCase{"mix", "100.0%", "25%", 25.0f, "25.0%"},
                                             ValueBoxCase{"output", "0.0 dB", "-6.5 dB", -6.5f, "-6.5 dB"},
                                             ValueBoxCase{"filterCutoff", "20000 Hz", "440.4", 440.0f, "440 Hz"},
                                             ValueBoxCase{"filterReso", "0.71", "2", 2.0f, "2.00"},
                                             ValueBoxCase{"glitchChaos", "50.0%", "75", 75.0f, "75.0%"}),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.id); });

//==============================================================================
class EditorClicks : public EditorFixture
{
protected:
    // Members are built in declaration order after the fixture base, so the editor exists before
    // the window and the window's peer exists before the mouse driver.
    ScopedDesktopWindow window{*editor};
    MouseDriver mouse{window.peer()};
};

TEST_F (EditorClicks, ReachTheControlsBeneathTheOverlay)
{
    for (const auto* child :
         {(juce::Component*) &GuiProbe::glitchToggle (*editor), (juce::Component*) &GuiProbe::chaosButton (*editor),
          (juce::Component*) &GuiProbe::grid (*editor)})
    {
        // The topmost component at the child's centre must be the child or one of its descendants.
        // If the full-size overlay took mouse hits, the hit would be the overlay instead.
        auto* hit = editor->getComponentAt (centreOf (*const_cast<juce::Component*> (child)));
        EXPECT_TRUE (hit == child || child->isParentOf (hit)) << "the overlay catches clicks";
    }

    // The glitch switch starts off, so a reading of 1 afterwards can only come from the click.
    EXPECT_EQ (plain ("glitchOn"), 0.0f);
    mouse.click (centreOf (GuiProbe::glitchToggle (*editor)));
    EXPECT_EQ (plain ("glitchOn"), 1.0f) << "the glitch switch did not get the click";

    // A grid cell: row 2 (CRUSH), step 5, in the editor's coordinates.
    const auto gridOrigin = GuiProbe::grid (*editor).getPosition();
    // A point inside the grid: x = 90 + 5·40 + 20 = 310 and y = 22 + 2·75 + 37 = 209, offset by
    // the grid's position in the editor.
    mouse.click (gridOrigin + juce::Point<int> (90 + 5 * 40 + 20, 22 + 2 * 75 + 37));
    // A click on an empty cell places a block one step long.
    EXPECT_EQ (processor->glitchPattern[2][5].load(), 1) << "the grid did not get the click";

    // Seeds the editor's generator so the click's outcome is repeatable.
    GuiProbe::chaosRandom (*editor).setSeed (3);
    mouse.click (centreOf (GuiProbe::chaosButton (*editor)));
    int cells = 0;
    for (auto& row : processor->glitchPattern)
        for (auto& cell : row)
            cells += cell.load() > 0 ? 1 : 0;
    EXPECT_GT (cells, 0) << "CHAOS did not get the click";
    // Drive must leave 50 so that the RESET check after it can show a change.
    EXPECT_NE (plain ("drive"), 50.0f);

    mouse.click (centreOf (GuiProbe::resetButton (*editor)));
    EXPECT_EQ (plain ("drive"), 50.0f) << "RESET did not get the click";
}

TEST_F (EditorClicks, DragOnAKnobTurnsIt)
{
    // Takes the first listed slider, whose value is then read as "drive". The press starts 10 px
    // above the slider's centre.
    auto& knob = *GuiProbe::sliders (*editor)[0].second;
    const auto start = knob.getBoundsInParent().getCentre().translated (0, -10);
    const auto before = plain ("drive");

    mouse.down (start);
    // Upward moves of 5 px each, 60 px in all. Dragging up must raise drive by more than 5.
    for (int dy = 5; dy <= 60; dy += 5)
        mouse.drag (start.translated (0, -dy));
    mouse.up (start.translated (0, -60));

    EXPECT_GT (plain ("drive"), before + 5.0f) << "dragging up on the knob did not raise drive";
}

//==============================================================================
// CHAOS and RESET set eight parameters at once: a host recording automation must see one change
// gesture around all of them, begun before the first value and ended after the last.
namespace
{
// Records every value and gesture callback from all parameters into one list, in the order they
// arrive.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    std::vector<std::pair<char, int>> events; // 'b' begin, 'v' value, 'e' end; parameter index

    void parameterValueChanged (int index, float) override { events.emplace_back ('v', index); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.emplace_back (starting ? 'b' : 'e', index);
    }

    // Joins the event kinds for one parameter index in order. For example, one gesture around one
    // value change gives "bve".
    std::string of (int index) const
    {
        std::string s;
        for (const auto& [kind, i] : events)
            if (i == index)
                s += kind;
        return s;
    }

    // Position of the first event of a kind, or -1 if there is none.
    int first (char kind) const
    {
        for (size_t n = 0; n < events.size(); ++n)
            if (events[n].first == kind)
                return (int) n;
        return -1;
    }

    // Scans backwards. The n-- > 0 form stops cleanly at index 0 and also handles an empty log. If
    // the log has no events at all, both sides of the ordering checks are -1 and the EXPECT_LT
    // checks fail.
    int last (char kind) const
    {
        for (size_t n = events.size(); n-- > 0;)
            if (events[n].first == kind)
                return (int) n;
        return -1;
    }
};

struct ButtonCase
{
    const char* name;
    // Pointer to a GuiProbe accessor, so one test body covers both buttons.
    juce::TextButton& (*button) (RavokDistortionEditor&);
};

class EditorButtonGestures : public EditorFixture, public ::testing::WithParamInterface<ButtonCase>
{
};
} // namespace

TEST_P (EditorButtonGestures, WrapEveryParameterTheySetInOneGesture)
{
    GestureLog log;
    // Listens to every parameter, including ones the buttons must not touch, so stray events are
    // seen too.
    for (auto* p : processor->getParameters())
        p->addListener (&log);

    // Calls onClick directly. The log then holds every callback the action produced.
    GetParam().button (*editor).onClick();

    // Removes the listener before the log is destroyed at the end of the test.
    for (auto* p : processor->getParameters())
        p->removeListener (&log);

    // The eight parameters both buttons set. Each must log exactly one begin, one value and one
    // end.
    const char* const changed[] = {"drive",      "mix",         "output", "filterCutoff",
                                   "filterReso", "glitchChaos", "mode",   "filterType"};
    for (const auto* id : changed)
        EXPECT_EQ (log.of (param (id).getParameterIndex()), "bve") << id;

    EXPECT_EQ (log.of (param ("glitchOn").getParameterIndex()), "") << "glitchOn is not the buttons' to set";
    // The last begin must come before the first value, which puts every begin ahead of every value
    // change.
    EXPECT_LT (log.last ('b'), log.first ('v')) << "a value changed before every gesture had begun";
    EXPECT_LT (log.last ('v'), log.first ('e')) << "a gesture ended before the last value changed";
}

// Runs the gesture test once per button, naming each instance after its button.
INSTANTIATE_TEST_SUITE_P (Buttons, EditorButtonGestures,
                          ::testing::Values (ButtonCase{"Chaos", &GuiProbe::chaosButton},
                                             ButtonCase{"Reset", &GuiProbe::resetButton}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
