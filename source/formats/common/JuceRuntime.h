#pragma once

#include <memory>

/** JUCE inside a foreign host on Linux, for the format wrappers of our own.

    Every instance and every editor of a loaded wrapper holds a JuceRuntime: the first initialises
    JUCE's GUI side and starts a message thread of JUCE's, which runs the message loop (the
    processor's timers and async updates need one) while no host drives it; the last one shuts
    both down. While an editor is open, a HostDrivenMessageLoop makes the host's UI thread JUCE's
    message thread instead: the own thread stops, and `dispatch`, from the host's idle call,
    delivers what is pending.

    This is the one file of ours that reaches into JUCE's internals (the plug-in client's Linux
    message thread); cmake/Lv2.cmake checks at configure time that JUCE still has them. */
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

class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    /** Delivers every pending message; call from the host's UI thread. */
    void dispatch();

private:
    struct Loop;
    std::unique_ptr<Loop> loop;
};
} // namespace nebrisk::formats
