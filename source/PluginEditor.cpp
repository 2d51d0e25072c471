/*
 * Builds and runs the plug-in's editor. The constructor styles the knobs, menus and buttons, binds
 * each one to its parameter through attachments, starts a timer of about 30 Hz and applies the
 * stored scale. resized lays out the children in 820 x 700 layout coordinates, carving them from
 * top to bottom, while paint draws the backdrop, title, captions, scrolling banner and frame
 * through the scale transform. The timer copies the processor's atomic meter levels, blinks the
 * title cursor and advances the banner, repainting only those bands through repaintLayoutArea. A
 * right-click on the background opens the scale menu, whose choice goes through setScalePercent
 * and is stored for editors opened later.
 */
#include "PluginEditor.h"

#include "actions/ChaosReset.h"
#include "params/ParameterIds.h"
#include "scale/EditorScale.h"

#include <array>
#include <cmath>

namespace
{
constexpr int editorWidth = 820;
constexpr int editorHeight = 700;
// 33 ms gives about 30 ticks a second, so the cursor flips every 15 ticks (495 ms) and the banner
// moves about 24 layout pixels a second.
constexpr int tickMs = 33;

// The trailing separator lets the end of one copy run straight into the next when paint draws two
// copies side by side.
const char* const bannerText = ">>> NEBRISK TESSIT SYNDICATE  //  DIST | FILTER | GLITCH SEQUENCER  //  "
                               "CLICK GRID TO PLACE EFFECTS  //  SYNCS TO HOST TEMPO  ///  ";

// Goes through the look-and-feel's font, so the editor's own captions match the text its controls
// draw.
juce::Font monoFont (float size, int style)
{
    return NebriskLookAndFeel::monoFont (size, style);
}

/** A menu's items are its parameter's own choices. */
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& state, const char* id)
{
    // The cast gives null if the id is not a choice parameter; a debug build stops at the assert,
    // and a release build gets an empty menu.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id));
    jassert (choice != nullptr);
    return choice != nullptr ? choice->choices : juce::StringArray{};
}
} // namespace

namespace ids = nebrisk::params;

RavokDistortionEditor::RavokDistortionEditor (RavokDistortionProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
{
    setLookAndFeel (&customLookAndFeel);
    setSize (editorWidth, editorHeight);

    const auto setupKnob = [this] (juce::Slider& slider, juce::Label& label, const juce::String& caption)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffbb44ff));
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (slider);

        label.setText (caption, juce::dontSendNotification);
        label.setFont (monoFont (12.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xff00ffee));
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    };

    const auto setupSectionLabel = [this] (juce::Label& label, const juce::String& caption, juce::uint32 colour)
    {
        label.setText (caption, juce::dontSendNotification);
        label.setFont (monoFont (13.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    };

    setupKnob (driveSlider, driveLabel, "DRIVE");
    setupKnob (mixSlider, mixLabel, "MIX");
    setupKnob (outputSlider, outputLabel, "OUTPUT");
    driveSlider.setTextValueSuffix ("%");
    mixSlider.setTextValueSuffix ("%");
    outputSlider.setTextValueSuffix (" dB");

    setupKnob (cutoffSlider, cutoffLabel, "CUTOFF");
    setupKnob (resoSlider, resoLabel, "RESO");
    cutoffSlider.setTextValueSuffix (" Hz");

    // Item ids start at 1 because a ComboBox keeps id 0 for "nothing selected"; the
    // ComboBoxAttachment maps choice index i to item id i + 1.
    filterTypeBox.addItemList (choicesOf (processorRef.parameters, ids::filterType), 1);
    addAndMakeVisible (filterTypeBox);
    setupSectionLabel (filterLabel, "FILTER://", 0xff00ffee);

    modeBox.addItemList (choicesOf (processorRef.parameters, ids::mode), 1);
    addAndMakeVisible (modeBox);
    setupSectionLabel (distLabel, "DIST://", 0xffff2090);

    // The look-and-feel draws the switch's whole face, caption included.
    addAndMakeVisible (glitchToggle);

    setupKnob (chaosSlider, chaosLabel, "CHAOS");
    chaosSlider.setTextValueSuffix ("%");

    chaosButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff08000f));
    chaosButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff2090));
    addAndMakeVisible (chaosButton);
    // Clicks arrive on the message thread, so CHAOS draws from the editor's own generator rather
    // than any generator the audio thread uses.
    chaosButton.onClick = [&proc = processorRef, &rng = chaosRandom] { nebrisk::actions::runChaos (proc, rng); };

    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff08000f));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00ffee));
    addAndMakeVisible (resetButton);
    resetButton.onClick = [&proc = processorRef] { nebrisk::actions::runReset (proc); };

    // The suffixes exist before the attachments, which then take over range, value and text.
    auto& apvts = processorRef.parameters;
    // Each attachment copies the parameter's range and current value into its control, and from
    // then on writes the control's edits back to the parameter.
    driveAttachment = std::make_unique<SliderAttachment> (apvts, ids::drive, driveSlider);
    mixAttachment = std::make_unique<SliderAttachment> (apvts, ids::mix, mixSlider);
    outputAttachment = std::make_unique<SliderAttachment> (apvts, ids::output, outputSlider);
    modeAttachment = std::make_unique<ComboBoxAttachment> (apvts, ids::mode, modeBox);
    cutoffAttachment = std::make_unique<SliderAttachment> (apvts, ids::filterCutoff, cutoffSlider);
    resoAttachment = std::make_unique<SliderAttachment> (apvts, ids::filterReso, resoSlider);
    filterTypeAttachment = std::make_unique<ComboBoxAttachment> (apvts, ids::filterType, filterTypeBox);
    glitchOnAttachment = std::make_unique<ButtonAttachment> (apvts, ids::glitchOn, glitchToggle);
    chaosAttachment = std::make_unique<SliderAttachment> (apvts, ids::glitchChaos, chaosSlider);

    addAndMakeVisible (waveformDisplay);
    addAndMakeVisible (inputMeterL);
    addAndMakeVisible (inputMeterR);
    addAndMakeVisible (outputMeterL);
    addAndMakeVisible (outputMeterR);
    addAndMakeVisible (glitchGrid);
    // Added last, so the overlay sits above every other child; resized stretches it over the whole
    // layout, title and banner included.
    addAndMakeVisible (crtOverlay);

    startTimer (tickMs);

    // This must come after every addAndMakeVisible: setScalePercent sets the transform only on
    // children that already exist. Its setSize also triggers resized.
    setScalePercent (nebrisk::scale::percentForNewEditor());
}

RavokDistortionEditor::~RavokDistortionEditor()
{
    // Detaches the look-and-feel before the members are destroyed, so no component still points at
    // customLookAndFeel when it goes.
    setLookAndFeel (nullptr);
}

//==============================================================================
void RavokDistortionEditor::resized()
{
    // This rectangle is always the unscaled layout. At 150 %, for example, 1230 x 1050 pixels give
    // back 820 x 700.
    auto area = layoutBounds();
    area.removeFromTop (55);    // title band
    area.removeFromBottom (28); // banner band
    area = area.reduced (8, 4);

    // Meter strips, below the "IN" and "OUT" captions
    auto leftStrip = area.removeFromLeft (28);
    auto rightStrip = area.removeFromRight (28);
    // Each strip drops 18 px under the IN and OUT captions painted at y 56 to 72. The area starts
    // at y 59, so the meters begin at 59 + 18 + 2 = 79.
    for (auto* strip : {&leftStrip, &rightStrip})
    {
        strip->removeFromTop (18);
        *strip = strip->reduced (0, 2);
    }
    // A 28 px strip holds two 12 px meters with a 2 px gap, leaving 2 px free at its right.
    inputMeterL.setBounds (leftStrip.removeFromLeft (12));
    leftStrip.removeFromLeft (2);
    inputMeterR.setBounds (leftStrip.removeFromLeft (12));
    outputMeterL.setBounds (rightStrip.removeFromLeft (12));
    rightStrip.removeFromLeft (2);
    outputMeterR.setBounds (rightStrip.removeFromLeft (12));

    area = area.reduced (6, 0);

    // Top row: the two section captions with their menus
    auto topRow = area.removeFromTop (32);
    // The area is now 820 - 16 - 56 - 12 = 736 px wide, so DIST gets 364 px, the gap 8 px and
    // FILTER the remaining 364 px.
    auto distSection = topRow.removeFromLeft (area.getWidth() / 2 - 4);
    distLabel.setBounds (distSection.removeFromLeft (70));
    modeBox.setBounds (distSection.reduced (0, 2));
    topRow.removeFromLeft (8);
    filterLabel.setBounds (topRow.removeFromLeft (90));
    filterTypeBox.setBounds (topRow.reduced (0, 2));

    // Knob row: the scope, then five knob columns; the last one takes the rounding remainder
    area.removeFromTop (6);
    auto knobRow = area.removeFromTop (120);
    // The scope takes 736 * 2 / 5 = 294 px. After the 6 px gap 436 px remain, so four knobs get 87
    // px each and RESO gets 88 px.
    waveformDisplay.setBounds (knobRow.removeFromLeft (area.getWidth() * 2 / 5));
    knobRow.removeFromLeft (6);
    const auto knobWidth = knobRow.getWidth() / 5;

    const auto placeKnob = [] (juce::Rectangle<int> column, juce::Label& label, juce::Slider& slider)
    {
        label.setBounds (column.removeFromTop (16));
        slider.setBounds (column);
    };
    placeKnob (knobRow.removeFromLeft (knobWidth), driveLabel, driveSlider);
    placeKnob (knobRow.removeFromLeft (knobWidth), mixLabel, mixSlider);
    placeKnob (knobRow.removeFromLeft (knobWidth), outputLabel, outputSlider);
    placeKnob (knobRow.removeFromLeft (knobWidth), cutoffLabel, cutoffSlider);
    placeKnob (knobRow, resoLabel, resoSlider);

    // Glitch row
    area.removeFromTop (8);
    auto glitchRow = area.removeFromTop (36);
    glitchToggle.setBounds (glitchRow.removeFromLeft (180));
    glitchRow.removeFromLeft (12);
    // The caption fills only the top 16 px of the 36 px row. The slider grows 10 px above and
    // below, to 56 px, so that its dial and text box fit, overlapping the rows next to it.
    chaosLabel.setBounds (glitchRow.removeFromLeft (60).withHeight (16));
    chaosSlider.setBounds (glitchRow.removeFromLeft (80).expanded (0, 10));
    glitchRow.removeFromLeft (12);
    chaosButton.setBounds (glitchRow.removeFromLeft (80).reduced (0, 4));
    glitchRow.removeFromLeft (6);
    resetButton.setBounds (glitchRow.removeFromLeft (70).reduced (0, 4));

    area.removeFromTop (6);
    // The grid takes the rest: 700 - 55 - 28 - 8 - 32 - 6 - 120 - 8 - 36 - 6 leaves 401 px of
    // height.
    glitchGrid.setBounds (area);

    crtOverlay.setBounds (layoutBounds());
}

//==============================================================================
void RavokDistortionEditor::paint (juce::Graphics& g)
{
    // W and H are layout units, so the hard-coded offsets below (52, 26, 16 and so on) match the
    // bands that resized reserves at every scale.
    const auto layout = layoutBounds();
    const auto W = layout.getWidth();
    const auto H = layout.getHeight();
    const auto Wf = (float) W;
    const auto Hf = (float) H;

    // Drawn in layout coordinates, so text and lines come out sharp at the editor's scale.
    if (scalePercent != 100)
        g.addTransform (juce::AffineTransform::scale (layoutScale()));

    // Backdrop ruled every 16 px
    g.fillAll (juce::Colour (0xff030008));
    g.setColour (juce::Colour (0xff120820));
    // The grid lines start at 0 and step 16 px up to the layout edge, in the same coordinates as
    // the children.
    for (int y = 0; y < H; y += 16)
        g.drawHorizontalLine (y, 0.0f, Wf);
    for (int x = 0; x < W; x += 16)
        g.drawVerticalLine (x, 0.0f, Hf);

    // Title band with a glowing lower edge
    g.setColour (juce::Colour (0xee000005));
    g.fillRect (0, 0, W, 52);
    g.setColour (juce::Colour (0x0fbb44ff));
    g.fillRect (0, 49, W, 6);
    g.setColour (juce::Colour (0x99bb44ff));
    g.drawHorizontalLine (52, 0.0f, Wf);
    g.setColour (juce::Colour (0x1feeddff));
    g.drawHorizontalLine (52, 0.0f, Wf);

    // Title: faint overdraws make the glow, then two sharp passes
    g.setFont (monoFont (28.0f, juce::Font::bold));
    // The underscore appears only while cursorVisible is set, which timerCallback toggles.
    const auto title = juce::String ("NEBRISK://TESSIT") + (cursorVisible ? "_" : "");
    const auto drawTitle = [&] (int dx, int dy)
    { g.drawText (title, juce::Rectangle<int> (dx, dy, W, 38), juce::Justification::centred, true); };

    g.setColour (juce::Colour (0x08bb44ff));
    // 7 x 7 = 49 overlapping very faint passes around (0, 8) build a soft halo; the inner 3 x 3 =
    // 9 passes below strengthen its core.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = 5; dy <= 11; ++dy)
            drawTitle (dx, dy);
    g.setColour (juce::Colour (0x14bb44ff));
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = 7; dy <= 9; ++dy)
            drawTitle (dx, dy);
    g.setColour (juce::Colour (0xffbb44ff));
    drawTitle (0, 8);
    // A light, mostly transparent tint over the solid pass lifts the title's brightness without
    // changing its shape.
    g.setColour (juce::Colour (0x2eeeddff));
    drawTitle (0, 8);

    // Status captions
    g.setFont (monoFont (10.0f, juce::Font::plain));
    g.setColour (juce::Colour (0x807722cc));
    g.drawText ("SYS://ACTIVE", juce::Rectangle<int> (10, 4, 130, 14), juce::Justification::centredLeft, true);
    g.drawText ("v2.0.0", juce::Rectangle<int> (W - 70, 4, 60, 14), juce::Justification::centredRight, true);

    // Meter captions
    g.setFont (monoFont (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0x9900ffee));
    g.drawText ("IN", juce::Rectangle<int> (8, 56, 32, 16), juce::Justification::centred, true);
    g.drawText ("OUT", juce::Rectangle<int> (W - 42, 56, 34, 16), juce::Justification::centred, true);

    // Banner band
    g.setColour (juce::Colour (0xee000005));
    g.fillRect (0, H - 26, W, 26);
    g.setColour (juce::Colour (0x66bb44ff));
    g.drawHorizontalLine (H - 26, 0.0f, Wf);

    // Banner text: two copies side by side, so folding the offset into one width leaves no seam
    const auto bannerFont = monoFont (11.0f, juce::Font::plain);
    const auto textWidth = bannerFont.getStringWidthFloat (bannerText);
    // This guard keeps fmod from dividing by zero, which would give NaN and a garbage x.
    if (textWidth > 0.0f)
    {
        g.setFont (bannerFont);
        // Only the offset modulo one copy's width matters. With a width of 600 and an offset of
        // 1000.8, for example, the fmod gives 400.8 and x becomes -400. The 2.5-width box and the
        // disabled ellipsis keep the second copy from being cut short with dots.
        const auto x = (int) -std::fmod (bannerOffset, textWidth);
        g.drawText (juce::String (bannerText) + bannerText, x, H - 24, (int) (2.5f * textWidth), 20,
                    juce::Justification::centredLeft, false);
    }

    // Frame
    g.setColour (juce::Colour (0x14bb44ff));
    // A 2 px low-alpha outline first, then a brighter 1 px line on top, which gives the frame a
    // faint glow.
    g.drawRect (layout, 2);
    g.setColour (juce::Colour (0x80bb44ff));
    g.drawRect (layout, 1);

    // Corner brackets
    g.setColour (juce::Colour (0x8000ffee));
    // Each row is x1, y1, x2, y2; every pair of rows forms an L of 18 px arms at one corner.
    const float brackets[][4] = {
        {0, 0, 18, 0},   {0, 0, 0, 18},       {Wf - 18, 0, Wf, 0},   {Wf, 0, Wf, 18},
        {0, Hf, 18, Hf}, {0, Hf - 18, 0, Hf}, {Wf - 18, Hf, Wf, Hf}, {Wf, Hf - 18, Wf, Hf},
    };
    for (const auto& b : brackets)
        g.drawLine (b[0], b[1], b[2], b[3], 2.0f);
}

void RavokDistortionEditor::timerCallback()
{
    // The processor writes these atomics on the audio thread, and each load takes its latest
    // value.
    inputMeterL.level = processorRef.inputLevelL.load();
    inputMeterR.level = processorRef.inputLevelR.load();
    outputMeterL.level = processorRef.outputLevelL.load();
    outputMeterR.level = processorRef.outputLevelR.load();

    // The cursor flips on every 15th tick.
    if (cursorBlinkCounter++ >= 14)
    {
        cursorBlinkCounter = 0;
        cursorVisible = !cursorVisible;
        // Only the 55 px title band needs repainting when the cursor changes.
        repaintLayoutArea (layoutBounds().withHeight (55));
    }

    // The offset keeps growing; paint folds it with fmod, so only the repaint of the 28 px banner
    // band is needed here.
    bannerOffset += 0.8f;
    repaintLayoutArea (layoutBounds().removeFromBottom (28));
}

//==============================================================================
juce::Rectangle<int> RavokDistortionEditor::layoutBounds() const
{
    // Divides the real size by the scale and rounds: at 125 %, 1025 x 875 gives 820 x 700.
    return {juce::roundToInt ((float) getWidth() / layoutScale()),
            juce::roundToInt ((float) getHeight() / layoutScale())};
}

void RavokDistortionEditor::repaintLayoutArea (juce::Rectangle<int> area)
{
    // Scales the layout rectangle to pixels and rounds outward, so fractional edges are covered:
    // the banner (0, 672, 820, 28) at 125 % becomes (0, 840, 1025, 35).
    repaint ((area.toFloat() * layoutScale()).getSmallestIntegerContainer());
}

void RavokDistortionEditor::setScalePercent (int percent)
{
    // Any value that is not a menu choice leaves the scale and size exactly as they were.
    if (!nebrisk::scale::isChoice (percent))
        return;

    scalePercent = percent;
    const auto transform = juce::AffineTransform::scale (layoutScale());
    // The children keep their layout-coordinate bounds, and the transform maps them to pixels; the
    // editor's own transform is left to the host.
    for (auto* child : getChildren())
        child->setTransform (transform);

    // A real size change, so every wrapper tells its host (JUCE's LV2 one ignores a transform).
    setSize (juce::roundToInt ((float) editorWidth * layoutScale()),
             juce::roundToInt ((float) editorHeight * layoutScale()));
    // paint also depends on scalePercent, so the whole editor has to be redrawn.
    repaint();
}

void RavokDistortionEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the background get here: the controls take their own.
    if (e.mods.isPopupMenu())
        showScaleMenu();
}

void RavokDistortionEditor::showScaleMenu()
{
    auto menu = nebrisk::scale::makeMenu (scalePercent);
    // Without this the popup would use the default look rather than the editor's styling.
    menu.setLookAndFeel (&customLookAndFeel);

    // Aimed at the overlay, which carries the scale, so the menu is drawn at the editor's size.
    const auto options =
        juce::PopupMenu::Options().withTargetComponent (&crtOverlay).withMousePosition().withDeletionCheck (*this);
    // The menu is asynchronous. withDeletionCheck dismisses it if the editor is deleted, and the
    // SafePointer turns null in that case, so the callback never touches a dead editor.
    menu.showMenuAsync (options,
                        [safe = juce::Component::SafePointer<RavokDistortionEditor> (this)] (int chosen)
                        {
                            // A dismissed menu reports 0. Only a value that isChoice accepts is
                            // applied and stored.
                            if (safe == nullptr || !nebrisk::scale::isChoice (chosen))
                                return;
                            safe->setScalePercent (chosen);
                            // Stored after it is applied, so editors opened later start at this
                            // scale through percentForNewEditor.
                            nebrisk::scale::storePercent (chosen);
                        });
}
