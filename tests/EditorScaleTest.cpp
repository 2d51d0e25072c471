/*
 * Tests nebrisk::scale's parsing of scale percentages, its --scale command-line option, its
 * per-user settings file and its menu, and then the editor at each allowed scale. Only 100, 125,
 * 150, 175 and 200 are accepted; any other text is refused. The ScaleSetting fixture points
 * XDG_CONFIG_HOME at a fresh folder and clears the run override before and after each test. The
 * ScaledEditor tests check that the editor's size grows while its children keep their 100 %
 * bounds. The scaling shows in how children map into the editor, and it combines with a host scale
 * factor.
 */
#include "helpers/EditorFixture.h"
#include "scale/EditorScale.h"

#include <cstdlib>
#include <optional>

namespace scale = nebrisk::scale;

//==============================================================================
// The values `--scale` and the settings file accept

struct PercentCase
{
    // Text handed to parsePercent.
    const char* text;
    // The expected percent. nullopt means the text is refused.
    std::optional<int> percent;
};

class ScalePercentText : public ::testing::TestWithParam<PercentCase>
{
};

TEST_P (ScalePercentText, IsOneOfTheChoicesOrRefused)
{
    const auto& c = GetParam();
    // Only the exact spellings are accepted, with an optional trailing %. "150.0", "0150", "-150"
    // and "1.5" are all refused.
    EXPECT_EQ (scale::parsePercent (c.text), c.percent) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P (Values, ScalePercentText,
                          ::testing::Values (PercentCase{"100", 100}, PercentCase{"125", 125}, PercentCase{"150%", 150},
                                             PercentCase{"175", 175}, PercentCase{"200", 200},
                                             PercentCase{"0", std::nullopt}, PercentCase{"99", std::nullopt},
                                             PercentCase{"110", std::nullopt}, PercentCase{"300", std::nullopt},
                                             PercentCase{"big", std::nullopt}, PercentCase{"", std::nullopt},
                                             PercentCase{"%", std::nullopt}, PercentCase{"150.0", std::nullopt},
                                             PercentCase{"-150", std::nullopt}, PercentCase{"1.5", std::nullopt},
                                             PercentCase{"0150", std::nullopt}));

struct CommandLineCase
{
    // Space-separated arguments.
    const char* args;
    // Scale the command line should yield. nullopt means none was given or it was refused.
    std::optional<int> percent;
    // Whether a non-empty error is expected.
    bool refused;
};

class ScaleCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P (ScaleCommandLine, GivesTheScaleOrOneLineWhy)
{
    const auto& c = GetParam();
    const auto result = scale::scaleFromCommandLine (juce::StringArray::fromTokens (c.args, " ", ""));
    EXPECT_EQ (result.percent, c.percent) << c.args;
    // Refusal is signalled only by a non-empty error. The checks after it require a single line
    // that names the option and every choice.
    EXPECT_EQ (result.error.isNotEmpty(), c.refused) << c.args << ": '" << result.error << "'";
    if (c.refused)
    {
        EXPECT_TRUE (result.error.contains ("--scale")) << result.error;
        EXPECT_TRUE (result.error.contains ("100, 125, 150, 175, 200")) << "the message names the choices";
        EXPECT_FALSE (result.error.containsChar ('\n'));
    }
}

// The last --scale wins: "--scale 125 --scale 200" gives 200. A bad later value refuses the whole
// line, as in "--scale 150 --scale 99". Unrelated options are ignored.
INSTANTIATE_TEST_SUITE_P (
    Args, ScaleCommandLine,
    ::testing::Values (CommandLineCase{"", std::nullopt, false}, CommandLineCase{"--other thing", std::nullopt, false},
                       CommandLineCase{"--scale 150", 150, false}, CommandLineCase{"--scale=175", 175, false},
                       CommandLineCase{"--scale 125 --scale 200", 200, false},
                       CommandLineCase{"--scale", std::nullopt, true}, CommandLineCase{"--scale 0", std::nullopt, true},
                       CommandLineCase{"--scale 99", std::nullopt, true},
                       CommandLineCase{"--scale 300", std::nullopt, true},
                       CommandLineCase{"--scale big", std::nullopt, true},
                       CommandLineCase{"--scale=", std::nullopt, true},
                       CommandLineCase{"--scale 150 --scale 99", std::nullopt, true}));

//==============================================================================
// The per-user setting

/** Points the settings at an empty folder of its own for one test. */
class ScaleSetting : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;
    // Read when the fixture is constructed, before SetUp changes the variable, so TearDown can put
    // it back.
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    void SetUp() override
    {
        // The temporary file's unique path is used as a folder, created here.
        ASSERT_TRUE (folder.getFile().createDirectory());
        // The final 1 overwrites any existing value.
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        // Clears any override an earlier test left, so the settings file decides the scale.
        scale::setRunOverride (std::nullopt);
    }

    void TearDown() override
    {
        scale::setRunOverride (std::nullopt);
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        // Removes the folder and everything the test wrote into it.
        folder.getFile().deleteRecursively();
    }
};

TEST_F (ScaleSetting, LivesInTheUsersConfigFolderAndOpensEveryNewEditorAtIt)
{
    EXPECT_EQ (scale::settingsFile(), folder.getFile().getChildFile ("nebrisk-tessit/editor.settings"));
    // With no file present, the stored scale reads as 100.
    EXPECT_EQ (scale::storedPercent(), 100) << "no file yet";

    ASSERT_TRUE (scale::storePercent (150));
    EXPECT_TRUE (scale::settingsFile().existsAsFile());
    EXPECT_EQ (scale::storedPercent(), 150);

    RavokDistortionProcessor processor;
    RavokDistortionEditor editor (processor);
    EXPECT_EQ (editor.getScalePercent(), 150);
    // 150 % of 820×700 gives 1230×1050.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1230, 1050));

    // The app's --scale wins for its own run and leaves the stored choice alone.
    scale::setRunOverride (200);
    // With the override at 200, the new editor opens at 1640×1400 while the stored 150 stays as it
    // was.
    RavokDistortionEditor overridden (processor);
    EXPECT_EQ (overridden.getBounds(), juce::Rectangle<int> (1640, 1400));
    EXPECT_EQ (scale::storedPercent(), 150);
}

TEST_F (ScaleSetting, AFileThatSaysSomethingElseMeans100)
{
    // 110 is not a choice: storing it fails and no file is created.
    EXPECT_FALSE (scale::storePercent (110));
    EXPECT_FALSE (scale::settingsFile().exists());

    // Creates the parent folder so replaceWithText can write the file.
    ASSERT_TRUE (scale::settingsFile().getParentDirectory().createDirectory());
    // Empty text, text that is not XML, an out-of-range value and a non-numeric value must each
    // read back as 100.
    for (const auto* text :
         {"", "garbage", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scalePercent\" val=\"300\"/></PROPERTIES>",
          "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scalePercent\" val=\"big\"/></PROPERTIES>"})
    {
        ASSERT_TRUE (scale::settingsFile().replaceWithText (text));
        EXPECT_EQ (scale::storedPercent(), 100) << "file: " << text;
    }
}

TEST (ScaleMenu, ListsTheChoicesUnderItsTitleWithTheCurrentOneTicked)
{
    const auto menu = scale::makeMenu (175);
    juce::StringArray lines;
    // Lists each item with "> " when ticked, ":id" when enabled, and " (title)" when disabled. The
    // expected result is the title first, then five items whose ids equal their percents.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add ((item.isTicked ? "> " : "") + item.text +
                   (item.isEnabled ? ":" + juce::String (item.itemID) : juce::String (" (title)")));
    }
    EXPECT_EQ (lines.joinIntoString (", "),
               "SCALE:// (title), 100 %:100, 125 %:125, 150 %:150, > 175 %:175, 200 %:200");
}

TEST_F (EditorFixture, ARightClickOnTheBackgroundOpensTheScaleMenuAtTheEditorsScale)
{
    // At 125 %, the layout point (300, 30) appears on screen at (375, 37.5), which is clicked as
    // (375, 37).
    editor->setScalePercent (125);
    ScopedDesktopWindow window (*editor);
    auto& desktop = juce::Desktop::getInstance();
    const auto before = desktop.getNumComponents();

    // A left click on the background and a right click on a control open nothing.
    MouseDriver (window.peer()).click ({375, 37});
    // The chaos button's layout centre, scaled by 1.25 into window coordinates.
    MouseDriver (window.peer(), juce::ModifierKeys::rightButtonModifier)
        .click ((centreOf (GuiProbe::chaosButton (*editor)).toFloat() * 1.25f).toInt());
    // Pumps messages so any menu would have time to appear before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (desktop.getNumComponents(), before);

    // The title band at layout (300, 30), where no control lies.
    MouseDriver (window.peer(), juce::ModifierKeys::rightButtonModifier).click ({375, 37});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The menu is the one new desktop component, taken as the last one listed.
    ASSERT_EQ (desktop.getNumComponents(), before + 1) << "no menu opened";
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    // The menu's desktop scale matches the editor's 125 %.
    EXPECT_NEAR (menu->getDesktopScaleFactor(), 1.25f, 1.0e-4f) << "the menu is not drawn at the editor's size";
    EXPECT_EQ (&menu->getLookAndFeel(), &GuiProbe::lookAndFeel (*editor));

    // Dismisses the menu without choosing an item, which must leave the scale at 125.
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (editor->getScalePercent(), 125) << "dismissing the menu changed the scale";
}

//==============================================================================
// The editor at each scale

class ScaledEditor : public EditorFixture, public ::testing::WithParamInterface<int>
{
protected:
    // For example, 175 gives 1.75.
    float factor() const { return (float) GetParam() / 100.0f; }
    juce::Point<int> onScreen (juce::Point<int> layoutPoint) const
    {
        // Converts a layout point to window coordinates, rounding to the nearest pixel.
        return (layoutPoint.toFloat() * factor()).roundToInt();
    }
};

TEST_P (ScaledEditor, GrowsWhileItsLayoutStaysPut)
{
    // Bounds at 100 %, collected in list order and compared in the same order below.
    std::vector<juce::Rectangle<int>> at100;
    for (const auto& [name, child] : GuiProbe::children (*editor))
        at100.push_back (child->getBounds());

    editor->setScalePercent (GetParam());
    // Integer arithmetic is exact for every choice. For example, 820·175/100 = 1435 and
    // 700·175/100 = 1225.
    EXPECT_EQ (editor->getWidth(), 820 * GetParam() / 100);
    EXPECT_EQ (editor->getHeight(), 700 * GetParam() / 100);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform()) << "the editor's own transform is the host's";

    size_t i = 0;
    for (const auto& [name, child] : GuiProbe::children (*editor))
    {
        EXPECT_EQ (child->getBounds(), at100[i++]) << name;
        // Each child's local bounds, mapped into the editor, must equal its layout bounds times
        // the factor rounded outward. The scaling therefore sits between the editor and its
        // children.
        EXPECT_EQ (editor->getLocalArea (child, child->getLocalBounds()),
                   (child->getBounds().toFloat() * factor()).getSmallestIntegerContainer())
            << name << " is not scaled on screen";
    }

    // And back: 100 % is the editor as it always was.
    editor->setScalePercent (100);
    // Back at 100 %, the editor is 820×700 again and no child carries a transform.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (820, 700));
    for (const auto& [name, child] : GuiProbe::children (*editor))
        EXPECT_FALSE (child->isTransformed()) << name;
}

TEST_P (ScaledEditor, GridClicksAndDragsLandOnTheCellsUnderThePointer)
{
    editor->setScalePercent (GetParam());
    ScopedDesktopWindow window (*editor);
    MouseDriver mouse (window.peer());

    const auto grid = GuiProbe::grid (*editor).getPosition();
    const auto cell = [&] (int row, int step)
    { return onScreen (grid + juce::Point<int> (90 + step * 646 / 16 + 20, 22 + row * 379 / 5 + 37)); };

    // A click on row 2, step 5, then a drag on row 0 from step 2 through step 6.
    mouse.click (cell (2, 5));
    mouse.down (cell (0, 2));
    for (int step = 3; step <= 6; ++step)
        mouse.drag (cell (0, step));
    mouse.up (cell (0, 6));

    for (int row = 0; row < 5; ++row)
        for (int step = 0; step < 16; ++step)
        {
            // Expected: a 1-step block at [2][5] and one 5-step block starting at [0][2], with
            // zeros everywhere else.
            const auto expected = row == 2 && step == 5 ? 1 : row == 0 && step == 2 ? 5 : 0;
            EXPECT_EQ (processor->glitchPattern[row][step].load(), expected) << "row " << row << " step " << step;
        }
}

TEST_P (ScaledEditor, ShrunkBackToLayoutSizeLooksLikeTheEditorAt100)
{
    const auto at100 = renderComponent (*editor);
    editor->setScalePercent (GetParam());
    const auto scaled = renderComponent (*editor);
    // The render grows by the factor, so the 175 % render is 1435×1225.
    ASSERT_EQ (scaled.getBounds(), juce::Rectangle<int> (820, 700) * factor());
    saveRender (scaled, "editor_at_" + juce::String (GetParam()));

    // Text is drawn afresh at each size, so compare the pictures' mean difference per channel:
    // 0.4 to 1.3 here, 1.8 to 3.2 with the backdrop or the overlay left unscaled.
    const auto shrunk = scaled.rescaled (820, 700, juce::Graphics::highResamplingQuality);
    double sum = 0.0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 820; ++x)
        {
            const auto a = at100.getPixelAt (x, y);
            const auto b = shrunk.getPixelAt (x, y);
            sum += std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen()) +
                   std::abs ((int) a.getBlue() - (int) b.getBlue());
        }
    const auto meanDifference = sum / (820.0 * 700.0 * 3.0);
    // The 1.6 threshold lies between the two ranges noted above.
    EXPECT_LT (meanDifference, 1.6) << "at " << GetParam() << " %: mean difference " << meanDifference;
}

TEST_P (ScaledEditor, MultipliesWithTheHostsScaleFactor)
{
    // As JUCE's VST3 and LV2 wrappers hold the editor: in a component of their own, sized from the
    // editor's bounds seen through its transform.
    juce::Component wrapper;
    // The fixture's editor becomes a child of the wrapper, which plays the host's component.
    wrapper.addAndMakeVisible (*editor);
    // The editor's bounds in wrapper coordinates, seen through the editor's transform.
    const auto hostArea = [&] { return wrapper.getLocalArea (editor.get(), editor->getLocalBounds()); };

    editor->setScaleFactor (2.0f);
    // A host scale of 2 gives 1640×1400.
    EXPECT_EQ (hostArea(), juce::Rectangle<int> (1640, 1400));

    editor->setScalePercent (GetParam());
    // Choosing a scale must keep the host's transform and act beneath it. At 150 %, for example,
    // the host area becomes 2460×2100.
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f)) << "the host's scale was lost";
    EXPECT_EQ (hostArea(), (juce::Rectangle<float> (1640.0f, 1400.0f) * factor()).toNearestInt());

    // A point of the grid lands where both scales put it.
    auto& grid = GuiProbe::grid (*editor);
    const auto seen = wrapper.getLocalPoint (&grid, juce::Point<float> (100.0f, 50.0f));
    // The grid's position plus (100, 50), multiplied by the host's 2 and then by the chosen
    // factor.
    const auto expected = (grid.getPosition().toFloat() + juce::Point<float> (100.0f, 50.0f)) * 2.0f * factor();
    EXPECT_NEAR (seen.x, expected.x, 1.0e-3f);
    EXPECT_NEAR (seen.y, expected.y, 1.0e-3f);
    // Detaches the editor so the wrapper, destroyed at the end of this test, no longer holds the
    // fixture's editor.
    wrapper.removeChildComponent (editor.get());
}

INSTANTIATE_TEST_SUITE_P (Choices, ScaledEditor, ::testing::Values (125, 150, 175, 200));

TEST_F (EditorFixture, At200TheScanLinesAreTwiceAsTall)
{
    // A column clear of text and grid lines through the title band: every third layout row is
    // darkened by the overlay, so at 200 % the pattern repeats every six pixels.
    const auto at100 = renderComponent (*editor);
    editor->setScalePercent (200);
    const auto at200 = renderComponent (*editor);

    for (int y = 20; y < 46; ++y)
    {
        if (y == 32)
            continue; // a backdrop grid line
        const auto expected = at100.getPixelAt (200, y);
        for (int half = 0; half < 2; ++half)
            EXPECT_TRUE (pixelNear (at200, 400, 2 * y + half, expected, 2)) << "layout row " << y;
    }
}
