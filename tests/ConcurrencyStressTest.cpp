// Every thread a host runs at once, for a set time: audio on its own thread, the editor with
// all its timers on the message thread, the host's thread changing parameters, saving and
// restoring state, and the CHAOS and RESET buttons pressed. Made to run under ThreadSanitizer
// (`make tsan`, 30 s); the plain suite runs it briefly for crashes.
#include "PluginProcessor.h"
#include "WindowManagerAtoms.h"
#include "helpers/AudioHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
double stressSeconds = 3.0;

/** The first button showing the given text anywhere under a component. */
juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = findButton (*child, text))
            return found;
    }

    return nullptr;
}

class AudioLoop final : public juce::Thread
{
public:
    explicit AudioLoop (juce::AudioProcessor& p)
        : juce::Thread ("stress audio")
        , processor (p)
    {
    }
    ~AudioLoop() override { stopThread (10000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (!threadShouldExit())
        {
            fillNoise (buffer, random, 0.5f);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;

            ++blocks;
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<int> blocks{0};
    std::atomic<int> nonFinite{0};
};
} // namespace

TEST (ConcurrencyStress, AudioEditorParametersStateAndButtonsAtOnce)
{
    auto processor = std::make_unique<RavokDistortionProcessor>();
    processor->prepareToPlay (48000.0, 256);

    // Glitch on with some blocks placed, so the grid and the effects have work to do.
    processor->parameters.getParameter ("glitchOn")->setValueNotifyingHost (1.0f);
    processor->glitchPattern[0][0].store (4);
    processor->glitchPattern[3][8].store (8);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    // The buttons are found by the text a user reads on them.
    auto* chaos = findButton (*editor, "CHAOS");
    auto* reset = findButton (*editor, "RESET");
    ASSERT_NE (chaos, nullptr) << "the editor shows no CHAOS button";
    ASSERT_NE (reset, nullptr) << "the editor shows no RESET button";

    AudioLoop audio (*processor);
    audio.startThread();

    std::atomic<bool> stop{false};
    std::atomic<int> parameterChanges{0}, stateRoundTrips{0};

    std::thread host (
        [&]
        {
            juce::Random random (5);
            auto& params = processor->getParameters();

            while (!stop)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                ++parameterChanges;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    std::thread state (
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock block;
                processor->getStateInformation (block);
                processor->setStateInformation (block.getData(), (int) block.getSize());
                ++stateRoundTrips;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    int presses = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        for (auto* button : {chaos, reset})
        {
            button->triggerClick();
            ++presses;
        }
    }

    stop = true;
    host.join();
    state.join();
    audio.stopThread (10000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The presses reached the actions: RESET clears the pattern, CHAOS fills it again.
    const auto blocksPlaced = [&]
    {
        int n = 0;
        for (auto& row : processor->glitchPattern)
            for (auto& cell : row)
                n += cell.load() > 0 ? 1 : 0;
        return n;
    };
    reset->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (blocksPlaced(), 0) << "RESET left glitch blocks in place";
    chaos->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GT (blocksPlaced(), 0) << "CHAOS placed no glitch block";

    window.removeAllChildren();
    editor.reset();
    window.removeFromDesktop();

    std::cout << stressSeconds << " s: " << audio.blocks.load() << " audio blocks, " << parameterChanges.load()
              << " parameter changes, " << stateRoundTrips.load() << " state round trips, " << presses
              << " CHAOS/RESET presses" << std::endl;

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (parameterChanges.load(), 0);
    EXPECT_GT (stateRoundTrips.load(), 0);
    EXPECT_GT (presses, 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

// A restore hands the tree to JUCE, then puts back the children it set aside (ones that carry a
// parameter's ID without being a parameter): a save on another thread meanwhile must neither walk
// the children as they grow nor write a tree without them.
TEST (ConcurrencyStress, SavesDuringRestoresSeeTheWholeTree)
{
    RavokDistortionProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    auto* extra = new juce::XmlElement ("Extra");
    extra->setAttribute ("id", "drive");
    xml->insertChildElement (extra, 0);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    std::thread restorer (
        [&]
        {
            while (!stop)
            {
                processor.setStateInformation (block.getData(), (int) block.getSize());
                ++restores;
            }
        });

    int saves = 0, withoutExtra = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds * 1000.0 / 3.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        withoutExtra += savedXml == nullptr || savedXml->getChildElement (0) == nullptr ||
                                !savedXml->getChildElement (0)->hasTagName ("Extra")
                            ? 1
                            : 0;
        ++saves;
    }

    stop = true;
    restorer.join();

    std::cout << saves << " saves during " << restores.load() << " restores" << std::endl;
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (withoutExtra, 0) << withoutExtra << " of " << saves << " saves copied a tree still being restored";
}

int main (int argc, char** argv)
{
    // --seconds N sets how long the threads run; the rest goes to GoogleTest.
    std::vector<char*> args;

    for (int i = 0; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--seconds" && i + 1 < argc)
            stressSeconds = std::max (0.1, juce::String (argv[++i]).getDoubleValue());
        else
            args.push_back (argv[i]);
    }

    auto count = (int) args.size();
    ::testing::InitGoogleTest (&count, args.data());
    nebrisk::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
