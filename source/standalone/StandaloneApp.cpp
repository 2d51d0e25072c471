// The standalone app is JUCE's own StandaloneFilterApp, unchanged, with two additions: its window
// carries the product icon, so desktops show it in the task bar and window switcher (JUCE's CMake
// support embeds an icon only on macOS and Windows, so on Linux the window is given it here), and
// `--scale PERCENT` opens the editor at that scale for this run.
//
// The target is built with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1, which leaves the application
// class out of JUCE's wrapper file and lets this file create it; the class itself is compiled here
// from JUCE's own source.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#define JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP 0
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#include "scale/EditorScale.h"

#if !JUCE_WINDOWS
#include "NebriskIcon.h"
#endif

#include <iostream>

namespace
{
class NebriskStandaloneApp final : public juce::StandaloneFilterApp
{
public:
    void initialise (const juce::String& commandLine) override
    {
        // Before the window exists: it builds the editor, which reads the scale once.
        const auto scale = nebrisk::scale::scaleFromCommandLine (getCommandLineParameterArray());
        if (scale.error.isNotEmpty())
        {
            std::cerr << "NebriskTessit: " << scale.error << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }
        nebrisk::scale::setRunOverride (scale.percent);

        juce::StandaloneFilterApp::initialise (commandLine);

#if !JUCE_WINDOWS
        // Only the window manager's icon: JUCE would also draw DocumentWindow::setIcon's image
        // into its own title bar, which stays as it is. (On Windows the icon is the executable's.)
        if (mainWindow != nullptr)
            if (auto* peer = mainWindow->getPeer())
                peer->setIcon (juce::ImageCache::getFromMemory (NebriskIcon::nebrisktessit_png,
                                                                NebriskIcon::nebrisktessit_pngSize));
#endif
    }
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new NebriskStandaloneApp();
}
