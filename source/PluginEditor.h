#pragma once

#include "PluginProcessor.h"
#include "components/CRTOverlay.h"
#include "components/GlitchGrid.h"
#include "components/LevelMeter.h"
#include "components/WaveformDisplay.h"
#include "look_and_feel/NebriskLookAndFeel.h"

#include <memory>

/** The fixed 820 x 700 retro-terminal editor: six knobs, two menus, the glitch switch, CHAOS
    and RESET, the glitch grid, the oscilloscope, four level meters and the scan-line overlay.
    Members are declared in destruction-safe order: the look-and-feel before every child, each
    attachment after the control it binds.

    At a scale other than 100 % the editor's size grows by that factor while its layout, its
    children's bounds and its drawing stay in 820 x 700 layout coordinates: every child carries
    the scale as its transform and the editor's own paint draws through it. The editor's own
    transform is left to the host's scale factor (`setScaleFactor`), which multiplies with it. */
class RavokDistortionEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit RavokDistortionEditor (RavokDistortionProcessor&);
    ~RavokDistortionEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Resizes the editor to one of the scale choices (percent); the layout does not change. */
    void setScalePercent (int percent);
    int getScalePercent() const noexcept { return scalePercent; }

private:
    friend struct GuiProbe;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    RavokDistortionProcessor& processorRef;
    NebriskLookAndFeel customLookAndFeel;

    juce::Slider driveSlider;
    juce::Slider mixSlider;
    juce::Slider outputSlider;
    juce::ComboBox modeBox;
    juce::Label driveLabel;
    juce::Label mixLabel;
    juce::Label outputLabel;
    juce::Label distLabel;

    juce::Slider cutoffSlider;
    juce::Slider resoSlider;
    juce::ComboBox filterTypeBox;
    juce::Label cutoffLabel;
    juce::Label resoLabel;
    juce::Label filterLabel;

    juce::ToggleButton glitchToggle;
    juce::Slider chaosSlider;
    juce::Label chaosLabel;
    juce::TextButton chaosButton{"CHAOS"};
    juce::TextButton resetButton{"RESET"};

    std::unique_ptr<SliderAttachment> driveAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> cutoffAttachment;
    std::unique_ptr<SliderAttachment> resoAttachment;
    std::unique_ptr<SliderAttachment> chaosAttachment;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<ComboBoxAttachment> filterTypeAttachment;
    std::unique_ptr<ButtonAttachment> glitchOnAttachment;

    WaveformDisplay waveformDisplay{processorRef};
    LevelMeter inputMeterL;
    LevelMeter inputMeterR;
    LevelMeter outputMeterL;
    LevelMeter outputMeterR;
    GlitchGrid glitchGrid{processorRef};
    CRTOverlay crtOverlay;

    bool cursorVisible = true;
    int cursorBlinkCounter = 0;
    float bannerOffset = 0.0f;
    int scalePercent = 100;

    /** CHAOS's own generator: message thread only, never the processor's audio-thread one. */
    juce::Random chaosRandom;

    float layoutScale() const noexcept { return (float) scalePercent / 100.0f; }
    juce::Rectangle<int> layoutBounds() const;
    void repaintLayoutArea (juce::Rectangle<int>);
    void showScaleMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavokDistortionEditor)
};
