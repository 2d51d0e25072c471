/*
 * Pins the editor's children at 100 % to a table of bounds, and checks their stacking order, fixed
 * size, shared look-and-feel and combo box contents. GuiProbe::children supplies name and
 * component pairs. The parameterised test looks its member up by name in that list, and the
 * stacking test requires the list order to match the editor's child indices exactly.
 */
#include "helpers/EditorFixture.h"

struct BoundsCase
{
    // Name under which GuiProbe::children lists the child.
    const char* member;
    // Expected bounds in the editor's 820×700 layout.
    juce::Rectangle<int> bounds;
};

class EditorLayout : public EditorFixture, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P (EditorLayout, ChildSitsWhereTheTablePutsIt)
{
    const auto& c = GetParam();
    // The table only holds at 820×700, so a wrong size stops the test before any bounds are
    // compared.
    ASSERT_EQ (editor->getWidth(), 820);
    ASSERT_EQ (editor->getHeight(), 700);

    // Linear search by name. Reaching the end without a match fails the test instead of passing it
    // silently.
    for (const auto& [name, child] : GuiProbe::children (*editor))
        if (name == c.member)
        {
            EXPECT_EQ (child->getBounds(), c.bounds) << c.member << " is at " << child->getBounds().toString();
            return;
        }
    FAIL() << "no child " << c.member;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (At820x700, EditorLayout, ::testing::Values (
    BoundsCase { "inputMeterL", { 8, 79, 12, 587 } },
    BoundsCase { "inputMeterR", { 22, 79, 12, 587 } },
    BoundsCase { "outputMeterL", { 784, 79, 12, 587 } },
    BoundsCase { "outputMeterR", { 798, 79, 12, 587 } },
    BoundsCase { "distLabel", { 42, 59, 70, 32 } },
    BoundsCase { "modeBox", { 112, 61, 294, 28 } },
    BoundsCase { "filterLabel", { 414, 59, 90, 32 } },
    BoundsCase { "filterTypeBox", { 504, 61, 274, 28 } },
    BoundsCase { "waveformDisplay", { 42, 97, 294, 120 } },
    BoundsCase { "driveLabel", { 342, 97, 87, 16 } },
    BoundsCase { "driveSlider", { 342, 113, 87, 104 } },
    BoundsCase { "mixLabel", { 429, 97, 87, 16 } },
    BoundsCase { "mixSlider", { 429, 113, 87, 104 } },
    BoundsCase { "outputLabel", { 516, 97, 87, 16 } },
    BoundsCase { "outputSlider", { 516, 113, 87, 104 } },
    BoundsCase { "cutoffLabel", { 603, 97, 87, 16 } },
    BoundsCase { "cutoffSlider", { 603, 113, 87, 104 } },
    BoundsCase { "resoLabel", { 690, 97, 88, 16 } },
    BoundsCase { "resoSlider", { 690, 113, 88, 104 } },
    BoundsCase { "glitchToggle", { 42, 225, 180, 36 } },
    BoundsCase { "chaosLabel", { 234, 225, 60, 16 } },
    BoundsCase { "chaosSlider", { 294, 215, 80, 56 } },
    BoundsCase { "chaosButton", { 386, 229, 80, 28 } },
    BoundsCase { "resetButton", { 472, 229, 70, 28 } },
    BoundsCase { "glitchGrid", { 42, 267, 736, 401 } },
    BoundsCase { "crtOverlay", { 0, 0, 820, 700 } }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.member); });
// clang-format on

TEST_F (EditorFixture, ChildrenStackBottomToTopWithTheOverlayOnTop)
{
    const auto expected = GuiProbe::children (*editor);
    // Equal counts mean the editor holds no child that the probe does not list.
    ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Child index i must be the i-th listed component. The list therefore gives the order from
        // bottom to top.
        EXPECT_EQ (editor->getChildComponent ((int) i), expected[i].second) << "at stacking position " << i;
        EXPECT_TRUE (expected[i].second->isVisible()) << expected[i].first << " is hidden";
    }
}

TEST_F (EditorFixture, IsFixedSizeAndWearsItsLookAndFeel)
{
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (&editor->getLookAndFeel(), &GuiProbe::lookAndFeel (*editor));
    // Pointer equality: the toggle uses the editor's own look-and-feel object, not just one of the
    // same type.
    EXPECT_EQ (&GuiProbe::glitchToggle (*editor).getLookAndFeel(), &GuiProbe::lookAndFeel (*editor));
}

TEST_F (EditorFixture, MenusHoldTheChoicesInOrder)
{
    // Lists each item as id:text joined by commas. Item ids start at 1.
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
        return texts.joinIntoString (",");
    };
    EXPECT_EQ (items (GuiProbe::modeBox (*editor)), "1:HARD CLIP,2:SOFT CLIP,3:BITCRUSH,4:FOLDBACK");
    EXPECT_EQ (items (GuiProbe::filterTypeBox (*editor)), "1:LOWPASS,2:HIGHPASS,3:BANDPASS");
    EXPECT_EQ (GuiProbe::modeBox (*editor).getText(), "HARD CLIP");
    EXPECT_EQ (GuiProbe::filterTypeBox (*editor).getText(), "LOWPASS");
}
