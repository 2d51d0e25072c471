#pragma once

#include <functional>
#include <memory>
#include <vector>

/** JUCE inside a foreign host on Linux, for the format wrappers of our own.

    Every instance and every editor of a loaded wrapper holds a JuceRuntime: the first initialises
    JUCE's GUI side and starts a message thread of JUCE's, which runs the message loop (the
    processor's timers and async updates need one) while no host drives it; the last one shuts
    both down. While an editor is open, a HostDrivenMessageLoop makes the host's UI thread JUCE's
    message thread instead: the own thread stops, and `dispatch`, from the host's idle call,
    delivers what is pending. A host that polls file descriptors instead is given JUCE's
    (`registeredFds`: its message queue and its X connection), told when that set changes, and
    calls `dispatchFd` for the one that is ready.

    This is the one file of ours that reaches into JUCE's internals (the plug-in client's Linux
    message thread, the event loop's file descriptors); cmake/Lv2.cmake checks at configure time
    that JUCE still has them. */
namespace nebrisk::formats
{
class JuceRuntime
{
public:
    JuceRuntime();
    ~JuceRuntime();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** While it lives, JUCE's message thread is held between two messages (JUCE's message lock,
    which JUCE's VST3 client takes to delete a plug-in): a wrapper frees the processor under it,
    so no timer or async callback of JUCE's can be running on the object being freed. Where
    JUCE's queue has closed for good (a program that keeps JUCE alive past its message thread)
    it holds nothing and waits for nothing: no message can run then either. Not on the audio
    thread; on the thread that currently drives JUCE's loop it holds at once. */
class MessageThreadHold
{
public:
    MessageThreadHold();
    ~MessageThreadHold();

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> held;
};

class HostDrivenMessageLoop
{
public:
    /** `fdsChanged` (may be empty) is called whenever JUCE registers or drops a file descriptor,
        on the thread that did it, while this loop lives. */
    explicit HostDrivenMessageLoop (std::function<void()> fdsChanged = {});
    ~HostDrivenMessageLoop();

    /** Delivers every pending message; call from the host's UI thread. */
    void dispatch();

    /** True once the host has told `window` (an X11 Window of ours) that it embeds it (XEmbed's
        EMBEDDED_NOTIFY): looks into JUCE's queue of window events without handling any, so ask
        before a `dispatch` takes that message. */
    static bool embeddingNotified (void* window);

    /** Runs what JUCE registered for `fd` (ready to read); call from the host's UI thread. */
    void dispatchFd (int fd);

    /** The file descriptors JUCE's loop waits on, sorted. */
    static std::vector<int> registeredFds();

private:
    struct Loop;
    std::unique_ptr<Loop> loop;
};
} // namespace nebrisk::formats
