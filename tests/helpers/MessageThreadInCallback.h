#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** Holds JUCE's message thread inside a callback for a while, as a timer callback that reads the
    processor (the parameter tree's) would be: `start` returns once the thread is inside, `inside`
    reads true until it leaves. The destructor waits for it to leave. */
struct MessageThreadInCallback
{
    std::atomic<bool> inside{false};
    juce::WaitableEvent entered;

    /** False when JUCE's message thread runs nothing. */
    bool start (int milliseconds)
    {
        if (!juce::MessageManager::callAsync (
                [this, milliseconds]
                {
                    inside = true;
                    entered.signal();
                    juce::Thread::sleep (milliseconds);
                    inside = false;
                }))
            return false;

        return entered.wait (10000);
    }

    ~MessageThreadInCallback()
    {
        for (int waited = 0; inside && waited < 10000; waited += 10)
            juce::Thread::sleep (10);
    }
};
