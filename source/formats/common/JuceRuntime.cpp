// Reaches JUCE's own Linux message thread for plug-ins (utility/juce_LinuxMessageThread.h), which
// needs the X11 declarations of juce_gui_basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "JuceRuntime.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
// Not in juce_events.h: the loop's file descriptors, as JUCE's VST3 client hands them to a host.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <algorithm>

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

struct MessageThreadHold::Held
{
    juce::MessageManager::Lock lock;
    bool locked = false;
};

MessageThreadHold::MessageThreadHold()
    : held (std::make_unique<Held>())
{
    // tryEnter fails at once, rather than waiting, only where the lock's message cannot be
    // posted: the queue has closed. MessageManagerLock would retry that for ever.
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        manager != nullptr && !manager->hasStopMessageBeenSent())
        held->locked = held->lock.tryEnter();
}

MessageThreadHold::~MessageThreadHold()
{
    if (held->locked)
        held->lock.exit();
}

bool MessageThreadHold::isHolding() const noexcept
{
    return held->locked;
}

struct HostDrivenMessageLoop::Loop
#if JUCE_LINUX || JUCE_BSD
    : private juce::LinuxEventLoopInternal::Listener
#endif
{
    explicit Loop (std::function<void()> changed)
        : fdsChanged (std::move (changed))
    {
#if JUCE_LINUX || JUCE_BSD
        if (fdsChanged)
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
#endif
    }

    ~Loop()
    {
#if JUCE_LINUX || JUCE_BSD
        if (fdsChanged)
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
#endif
    }

    std::function<void()> fdsChanged;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;

private:
    void fdCallbacksChanged() override
    {
        fdsChanged();
    }
#endif
};

HostDrivenMessageLoop::HostDrivenMessageLoop (std::function<void()> fdsChanged)
    : loop (std::make_unique<Loop> (std::move (fdsChanged)))
{
}

HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchFd (int fd)
{
#if JUCE_LINUX || JUCE_BSD
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#else
    juce::ignoreUnused (fd);
#endif
}

std::vector<int> HostDrivenMessageLoop::registeredFds()
{
#if JUCE_LINUX || JUCE_BSD
    auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (fds.begin(), fds.end());
    return fds;
#else
    return {};
#endif
}

void HostDrivenMessageLoop::dispatch()
{
#if JUCE_LINUX || JUCE_BSD
    loop->loop->processPendingEvents();
#endif
}
} // namespace nebrisk::formats
