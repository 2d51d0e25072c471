#pragma once

#include "Abi.h"
#include "formats/common/HostValueBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

/** The parameter changes the plug-in makes itself (the editor, CHAOS, RESET), on their way to
    the host as CLAP events: gesture begin, value, gesture end, in the order they were made.

    Each change is queued where it happens (the message thread, or any thread but the audio
    thread) in a FIFO sized here, once; `wake` then asks the host for a flush. The queue is
    emptied into the output events of `process` or of `params.flush`, without locks or
    allocation. A value that came from the host (the bridge says so while its listeners hear
    it) and values set while `Muted` (a state being loaded, which the host rescans) are not
    sent back. */
namespace nebrisk::clap
{
class ClapOutEvents : private juce::AudioProcessorParameter::Listener
{
public:
    /** Changes beyond this many, while the host has not flushed, are dropped; the last
        `gestureReserve` places take gesture events only, so that a gesture begun also ends. */
    static constexpr int capacity = 1024;
    static constexpr int gestureReserve = 2 * params::numParameters;

    ClapOutEvents (formats::HostValueBridge&, std::function<void()> wake);
    ~ClapOutEvents() override;

    /** Audio thread or flush: moves what is queued into the host's list, oldest first; what the
        list refuses stays queued for the next time. */
    void drainInto (const clap_output_events*) noexcept;

    /** While one lives, the plug-in's own changes are not queued. */
    struct Muted
    {
        explicit Muted (ClapOutEvents& e)
            : events (e)
        {
            events.muted.store (true);
        }
        ~Muted() { events.muted.store (false); }
        ClapOutEvents& events;
    };

private:
    struct Entry
    {
        std::uint16_t type;
        int index;
        double value;
    };

    formats::HostValueBridge& bridge;
    std::function<void()> wake;
    juce::AbstractFifo fifo{capacity + 1}; // JUCE's FIFO keeps one slot free
    std::array<Entry, capacity + 1> entries{};
    juce::SpinLock pushLock; // more than one thread may change a parameter; the audio thread only reads
    std::atomic<bool> muted{false};

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void push (Entry);
};
} // namespace nebrisk::clap
