#include "helpers/GuiTestHelpers.h"
#include "PluginEditor.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

/** Opens and closes the editor again and again while audio runs, letting every timer fire and
    the window paint in between. A component used after its destruction shows up under ASan; a
    leaked window or editor shows up here. */
TEST (EditorLifetime, OpenAndCloseFiftyTimesOnALiveProcessor)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->setRandomSeed (1);
    processor->prepareToPlay (48000.0, 512);
    processor->parameters.getParameter ("glitchOn")->setValueNotifyingHost (1.0f);
    for (int s = 0; s < 16; s += 4)
        processor->glitchPattern[s / 4][s].store (2);

    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            float phase = 0.0f;
            while (running.load())
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05f)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * std::sin (phase));
                processor->processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor->getActiveEditor(), editor.get());
        {
            ScopedDesktopWindow window (*editor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (round % 10 == 0 ? 120 : 40);
        }
        // As a host or the standalone wrapper does before deleting the editor.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        ASSERT_EQ (processor->getActiveEditor(), nullptr) << "round " << round;
        ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents) << "round " << round;
    }

    running = false;
    audio.join();
    processor->releaseResources();
}
