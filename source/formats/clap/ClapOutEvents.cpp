/*
 * Carries the plug-in's own parameter changes to the host. The listener calls become entries,
 * which push writes into the FIFO under a spin lock before waking the host. drainInto later reads
 * them out, oldest first, as CLAP events. Entries keep the table index; the CLAP ID is looked up
 * only when sending.
 */
#include "ClapOutEvents.h"
#include "ClapParams.h"

namespace nebrisk::clap
{
ClapOutEvents::ClapOutEvents (formats::HostValueBridge& b, std::function<void()> w)
    : bridge (b)
    , wake (std::move (w))
{
    for (int i = 0; i < params::numParameters; ++i)
        bridge.parameter (i).addListener (this);
}

ClapOutEvents::~ClapOutEvents()
{
    for (int i = 0; i < params::numParameters; ++i)
        bridge.parameter (i).removeListener (this);
}

void ClapOutEvents::parameterValueChanged (int parameterIndex, float newValue)
{
    // JUCE reports the processor's own index; a parameter that is not in the table comes back
    // negative and is skipped.
    const auto index = bridge.indexOfProcessorIndex (parameterIndex);

    if (index < 0 || bridge.isFromHost() || muted.load())
        return;

    auto& param = bridge.parameter (index);
    // newValue is JUCE's 0..1. It is made plain and then put in the host's form, so a choice goes
    // out as its rounded index.
    push ({CLAP_EVENT_PARAM_VALUE, index, clapFromPlain (index, param, param.convertFrom0to1 (newValue))});
}

void ClapOutEvents::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    const auto index = bridge.indexOfProcessorIndex (parameterIndex);

    if (index < 0 || bridge.isFromHost() || muted.load())
        return;

    push ({gestureIsStarting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, index, 0.0});
}

void ClapOutEvents::push (Entry entry)
{
    {
        const juce::SpinLock::ScopedLockType lock (pushLock);

        // Value events stop once gestureReserve places or fewer are free, so gesture events still
        // find room after values have filled the rest.
        if (entry.type == CLAP_EVENT_PARAM_VALUE && fifo.getFreeSpace() <= gestureReserve)
            return;

        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return;

        entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = entry;
    }

    // This is called after the lock is released, so the host's callback never runs inside the spin
    // lock.
    if (wake)
        wake();
}

void ClapOutEvents::drainInto (const clap_output_events* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    int sent = 0;

    auto send = [&] (const Entry& entry)
    {
        const auto id = parameterIds[entry.index];

        if (entry.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value event{};
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = entry.value;
            return out->try_push (out, &event.header);
        }

        clap_event_param_gesture event{};
        event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, entry.type, 0};
        event.param_id = id;
        return out->try_push (out, &event.header);
    };

    // sent counts only the pushes the host accepted. On a refusal the loop breaks before the
    // increment, and finishedRead leaves the refused entry and those after it queued.
    for (int i = 0; i < size1 + size2; ++i, ++sent)
        if (!send (entries[(size_t) (i < size1 ? start1 + i : start2 + i - size1)]))
            break;

    fifo.finishedRead (sent);
}
} // namespace nebrisk::clap
