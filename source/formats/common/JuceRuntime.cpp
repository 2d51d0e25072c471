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

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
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
    // Window events already read off the X connection (a round trip reads them, and so does
    // `embeddingNotified`) leave nothing for the loop's poll to see: handled here first.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay();
            display != nullptr && juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0)
            dispatchFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));

    loop->loop->processPendingEvents();
#endif
}

bool HostDrivenMessageLoop::embeddingNotified (void* window)
{
#if JUCE_LINUX || JUCE_BSD
    // Not among the Xlib functions JUCE loads; the library is the one JUCE opened.
    using CheckIfEvent = Bool (*) (::Display*, XEvent*, Bool (*) (::Display*, XEvent*, XPointer), XPointer);
    static const auto checkIfEvent = []() -> CheckIfEvent
    {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<CheckIfEvent> (dlsym (library, "XCheckIfEvent")) : nullptr;
    }();

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (checkIfEvent == nullptr || display == nullptr || window == nullptr)
        return false;

    struct Wanted
    {
        ::Window window;
        Atom xembed;
        bool seen;
    } wanted{(::Window) window, windowSystem->getAtoms().XembedMsgType, false};

    // The predicate never takes the event: each one stays where JUCE will find it.
    XEvent unused;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    checkIfEvent (
        display, &unused,
        [] (::Display*, XEvent* event, XPointer data) -> Bool
        {
            auto& w = *reinterpret_cast<Wanted*> (data);
            constexpr long embeddedNotify = 0;

            if (event->type == ClientMessage && event->xclient.window == w.window &&
                event->xclient.message_type == w.xembed && event->xclient.format == 32 &&
                event->xclient.data.l[1] == embeddedNotify)
                w.seen = true;

            return False;
        },
        reinterpret_cast<XPointer> (&wanted));
    return wanted.seen;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}
} // namespace nebrisk::formats
