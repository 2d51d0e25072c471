/*
 * Looks up each table parameter once, by ID, as a JUCE parameter and its raw atomic value.
 * `setFromHost` writes both on the audio thread and flags the index. `dispatchHostChanges` later
 * tells the listeners of each flagged index on the message thread, while `showHostValue` sets the
 * value with notification. A scoped flag raises `fromHost` around both kinds of listener call.
 */
#include "HostValueBridge.h"

namespace nebrisk::formats
{
namespace
{
// Raises the flag for its scope and lowers it on leaving, including when the scope ends by an
// exception.
struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f)
        : flag (f)
    {
        flag.store (true);
    }
    ~ScopedFlag() { flag.store (false); }
    std::atomic<bool>& flag;
};
} // namespace

HostValueBridge::HostValueBridge (juce::AudioProcessor&, juce::AudioProcessorValueTreeState& state)
{
    for (int i = 0; i < params::numParameters; ++i)
    {
        parameters[(size_t) i] = state.getParameter (params::parameterTable[i].id);
        raw[(size_t) i] = state.getRawParameterValue (params::parameterTable[i].id);
        jassert (parameters[(size_t) i] != nullptr && raw[(size_t) i] != nullptr);
    }
}

void HostValueBridge::setFromHost (int index, float plain) noexcept
{
    auto& param = *parameters[(size_t) index];
    const auto normalised = param.convertTo0to1 (plain);

    // An unchanged normalised value stores nothing and flags nothing, so repeated identical host
    // values cost no dispatch.
    if (normalised == param.getValue())
        return;

    // As JUCE would store it: the parameter snaps, and the raw value is what it snapped to.
    param.setValue (normalised);
    raw[(size_t) index]->store (param.convertFrom0to1 (param.getValue()));
    // The release pairs with the acquire in `dispatchHostChanges`, so the message thread sees the
    // value stored before the flag.
    changedByHost[(size_t) index].store (true, std::memory_order_release);
}

void HostValueBridge::dispatchHostChanges()
{
    const ScopedFlag scope (fromHost);

    // `exchange` clears each flag as it reads it, so a value set again during this loop is flagged
    // anew and told on the next call.
    for (int i = 0; i < params::numParameters; ++i)
        if (changedByHost[(size_t) i].exchange (false, std::memory_order_acquire))
            parameters[(size_t) i]->sendValueChangedMessageToListeners (parameters[(size_t) i]->getValue());
}

void HostValueBridge::showHostValue (int index, float plain)
{
    auto& param = *parameters[(size_t) index];
    const auto normalised = param.convertTo0to1 (plain);

    if (normalised == param.getValue())
        return;

    const ScopedFlag scope (fromHost);
    param.setValueNotifyingHost (normalised);
}

int HostValueBridge::indexOfProcessorIndex (int processorIndex) const noexcept
{
    for (int i = 0; i < params::numParameters; ++i)
        if (parameters[(size_t) i]->getParameterIndex() == processorIndex)
            return i;

    return -1;
}
} // namespace nebrisk::formats
