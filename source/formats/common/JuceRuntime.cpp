// Reaches JUCE's own Linux message thread for plug-ins (utility/juce_LinuxMessageThread.h), which
// needs the X11 declarations of juce_gui_basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "JuceRuntime.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

namespace nebrisk::formats
{
struct JuceRuntime::Shared
{
    juce::ScopedJuceInitialiser_GUI initialiser;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif
};

JuceRuntime::JuceRuntime()
    : shared (std::make_unique<Shared>())
{
}

JuceRuntime::~JuceRuntime() = default;

struct HostDrivenMessageLoop::Loop
{
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
#endif
};

HostDrivenMessageLoop::HostDrivenMessageLoop()
    : loop (std::make_unique<Loop>())
{
}

HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatch()
{
#if JUCE_LINUX || JUCE_BSD
    loop->loop->processPendingEvents();
#endif
}
} // namespace nebrisk::formats
