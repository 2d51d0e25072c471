/*
 * Binds one LV2 plug-in instance to the shared format core. Creation checks the sample rate, picks
 * up the host's urid:map, log and options features, and prepares the core once with a block length
 * read from the options. Each run applies changed control ports, feeds time:Position events to the
 * play head, and processes audio; when the run is bypassed or empty, the play head skips it
 * instead. It then writes any pending state-changed notice and the latency. State is saved and
 * restored as one text string under one key. A restore hands the port values it saw to the next
 * run through atomics, so unchanged ports do not overwrite the restored state.
 */
#include "Lv2Instance.h"
#include "Lv2AtomUtil.h"
#include "Lv2Features.h"
#include "Lv2StateText.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace nebrisk::lv2
{
namespace
{
// A host without urid:map: every URI maps to 0, never a URID, so no option, atom or state key
// of a host can match one of ours.
const LV2_URID_Map noMap{nullptr, [] (LV2_URID_Map_Handle, const char*) -> LV2_URID { return 0; }};
} // namespace

// Returns null for a rate the core cannot use, so instantiation fails in the host; a missing map
// is no error and yields an instance that runs unmapped.
Lv2Instance* Lv2Instance::create (double sampleRate, const LV2_Feature* const* features)
{
    if (!formats::FormatCore::usableSampleRate (sampleRate))
        return nullptr;

    const auto* mapFeature = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    return new Lv2Instance (sampleRate, mapFeature, features);
}

// Members initialise in declaration order: mapped before map, map before every URID below, so
// without a host map every URID here comes out 0.
Lv2Instance::Lv2Instance (double sampleRate, const LV2_URID_Map* hostMap, const LV2_Feature* const* features)
    : mapped (hostMap != nullptr && hostMap->map != nullptr)
    , map (mapped ? *hostMap : noMap)
    , playHead (map, sampleRate)
    , atomSequence (map.map (map.handle, LV2_ATOM__Sequence))
    , atomString (map.map (map.handle, LV2_ATOM__String))
    , atomObject (map.map (map.handle, LV2_ATOM__Object))
    , atomInt (map.map (map.handle, LV2_ATOM__Int))
    , stateUrid (map.map (map.handle, stateKey))
    , programUrid (map.map (map.handle, programKey))
    , stateChangedUrid (map.map (map.handle, LV2_STATE__StateChanged))
{
    // Only a host's own map reaches the logger; when the log feature is absent, the LV2 logger
    // utility prints to standard error instead.
    lv2_log_logger_init (&logger, mapped ? &map : nullptr,
                         static_cast<LV2_Log_Log*> (const_cast<void*> (featureData (features, LV2_LOG__log))));

    const auto numbers = NumberTypes::map (map);
    // Options are read only with a real map, since with every URID at 0 no key could be told
    // apart; the result is the maximum block length, else the nominal one, else the fallback.
    const auto blockLength = blockLengthFromOptions (
        mapped ? static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options)) : nullptr,
        numbers, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength),
        map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength));

    // The callback advances the play head before each piece the core processes, so a run longer
    // than the prepared block still gets one position per piece.
    core.setPlayHead (
        &playHead, [] (void* head, int numSamples) { static_cast<Lv2PlayHead*> (head)->nextPiece (numSamples); },
        &playHead);

    // LV2 prepares once, here: activate only starts afresh.
    core.activate (sampleRate, blockLength);
    // The flag is consumed by writeEvents, which turns it into one state:StateChanged event on a
    // later run.
    core.onStateChanged = [this] { stateChanged.store (true); };

    // NaN means no port value was recorded at a restore; applyControls then takes the port's
    // current value instead.
    for (auto& value : portsAtRestore)
        value.store (std::numeric_limits<float>::quiet_NaN());
}

// Parameter ports are checked first: any port from firstParameter up maps to a controls slot, e.g.
// port 9 is parameter 0; unknown ports are ignored.
void Lv2Instance::connect (std::uint32_t port, void* data) noexcept
{
    if (const auto index = parameterIndexOf (port); index >= 0)
    {
        controls[(size_t) index] = static_cast<const float*> (data);
        return;
    }

    switch (port)
    {
        case audioIn1:
        case audioIn2:
            // audioIn1 is 0, so the port minus audioIn1 gives channel 0 or 1.
            audioIn[port - audioIn1] = static_cast<const float*> (data);
            break;
        case audioOut1:
        case audioOut2:
            audioOut[port - audioOut1] = static_cast<float*> (data);
            break;
        case eventsIn:
            inEvents = static_cast<const LV2_Atom_Sequence*> (data);
            break;
        case eventsOut:
            outEvents = static_cast<LV2_Atom_Sequence*> (data);
            break;
        case latency:
            latencyOut = static_cast<float*> (data);
            break;
        case freeWheeling:
            freeWheelingIn = static_cast<const float*> (data);
            break;
        case enabled:
            enabledIn = static_cast<const float*> (data);
            break;
        default:
            break;
    }
}

void Lv2Instance::activate() noexcept
{
    core.restartPlayback();
}

void Lv2Instance::applyControls() noexcept
{
    // Acquire pairs with the release store in restore, so the portsAtRestore values stored before
    // it are visible here.
    if (restored.exchange (false, std::memory_order_acquire))
    {
        // What the ports held at the restore counts as seen: the restored state plays until a
        // port moves. A port the restore could not read counts as seen as it is now.
        for (size_t i = 0; i < controls.size(); ++i)
        {
            const auto atRestore = portsAtRestore[i].load (std::memory_order_relaxed);
            // Example: a port that read 0.5 at the restore gets lastSeen 0.5, so a host still
            // writing 0.5 changes nothing, while 0.7 is applied below; a port unconnected at the
            // restore takes its current value.
            lastSeen[i] = !std::isnan (atRestore) || controls[i] == nullptr ? atRestore : *controls[i];
        }

        // Clearing firstRun keeps a restore that comes before the first run from having every port
        // applied over the restored state.
        firstRun = false;
    }

    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (controls[i] == nullptr)
            continue;

        const auto value = *controls[i];

        // NaN never compares equal, so a NaN on a port counts as changed on every run.
        if (!firstRun && value == lastSeen[i])
            continue;

        lastSeen[i] = value;

        // A value sanitisePlain refuses is still recorded as seen, so it is not tried again until
        // the port changes.
        if (const auto plain = params::sanitisePlain (params::parameterTable[i], value))
            core.getBridge().setFromHost ((int) i, *plain);
    }

    firstRun = false;
}

// Each event body goes to the play head, which ignores anything that is not a time:Position
// object.
void Lv2Instance::readEvents() noexcept
{
    if (!mapped || inEvents == nullptr || inEvents->atom.type != atomSequence)
        return;

    for (auto* event = lv2_atom_sequence_begin (&inEvents->body);
         !lv2_atom_sequence_is_end (&inEvents->body, inEvents->atom.size, event);
         event = lv2_atom_sequence_next (event))
        playHead.read (event->body);
}

// On entry atom.size is the capacity the host gave; it is overwritten with the size written, so an
// empty sequence is left whenever the header fits, even with nothing to send.
void Lv2Instance::writeEvents() noexcept
{
    if (!mapped || outEvents == nullptr)
        return;

    const auto capacity = outEvents->atom.size;

    if (capacity < sizeof (LV2_Atom_Sequence_Body))
        return;

    outEvents->atom.type = atomSequence;
    outEvents->atom.size = sizeof (LV2_Atom_Sequence_Body);
    outEvents->body.unit = 0;
    outEvents->body.pad = 0;

    // One event: its time and atom header, plus an object body with no properties.
    constexpr auto eventSize = (std::uint32_t) (sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body));

    // The flag is consumed only when the event fits, so a buffer too small keeps it pending.
    if (capacity < sizeof (LV2_Atom_Sequence_Body) + eventSize || !stateChanged.exchange (false))
        return;

    // state:StateChanged, an empty object: the host marks its session as modified.
    auto* event = reinterpret_cast<LV2_Atom_Event*> (outEvents + 1);
    event->time.frames = 0;
    event->body.type = atomObject;
    event->body.size = sizeof (LV2_Atom_Object_Body);
    auto* body = reinterpret_cast<LV2_Atom_Object_Body*> (event + 1);
    body->id = 0;
    body->otype = stateChangedUrid;
    // The sequence grows by the event size padded to 8 bytes, the alignment atom sequences lay
    // events out by.
    outEvents->atom.size += lv2_atom_pad_size (eventSize);
}

// Controls and transport are taken in before processing, and the notice and latency are written
// after, so a state change raised while processing is reported in this same run.
void Lv2Instance::run (std::uint32_t numSamples) noexcept
{
    applyControls();
    readEvents();

    // Toggle ports are read against 0.5; an unconnected freewheel port means real-time, an
    // unconnected enabled port means not bypassed.
    core.getProcessor().setNonRealtime (freeWheelingIn != nullptr && *freeWheelingIn > 0.5f);
    const auto bypassed = enabledIn != nullptr && *enabledIn < 0.5f;
    // The host's count is clamped to int's range, e.g. 4294967295 becomes 2147483647.
    const auto length = (int) std::min<std::uint32_t> (numSamples, (std::uint32_t) std::numeric_limits<int>::max());

    // The processor sees no piece of this run: the host's transport still moves on by it.
    if (bypassed || length == 0)
        playHead.skip (length);

    core.process (audioIn, audioOut, length, bypassed);

    writeEvents();

    // Latency is written after processing, so it reflects the processor's setting as this run left
    // it.
    if (latencyOut != nullptr)
        *latencyOut = (float) core.getProcessor().getLatencySamples();
}

// Saving needs a map for its key and type URIDs; the size counts the text's terminating null.
LV2_State_Status Lv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (!mapped)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto text = encodeStateText (core.saveState());
    return store (handle, stateUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!mapped)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    std::uint32_t type = 0, flags = 0;

    // A preset of JUCE's client naming its one program: there is nothing to load.
    if (retrieve (handle, programUrid, &size, &type, &flags) != nullptr && type == atomInt)
        return LV2_STATE_SUCCESS;

    // Only reached when no integer program was found; the state text is looked up by its own key.
    const auto* data = static_cast<const char*> (retrieve (handle, stateUrid, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != atomString)
    {
        lv2_log_warning (&logger, "Nebrisk Tessit: the saved state is not text; the state is left as it was\n");
        return LV2_STATE_ERR_BAD_TYPE;
    }

    juce::MemoryBlock block;
    juce::String error;

    // Decoding fails before any port is recorded or the core is touched, so a refused state leaves
    // everything as it was.
    if (!decodeStateText (data, size, block, error))
    {
        lv2_log_warning (&logger, "Nebrisk Tessit: the saved state is refused (%s); the state is left as it was\n",
                         error.toRawUTF8());
        return LV2_STATE_ERR_UNKNOWN;
    }

    // If the load below fails, restored stays false and no run reads these values.
    for (size_t i = 0; i < controls.size(); ++i)
        portsAtRestore[i].store (controls[i] != nullptr ? *controls[i] : std::numeric_limits<float>::quiet_NaN(),
                                 std::memory_order_relaxed);

    if (!core.loadState (block.getData(), block.getSize()))
    {
        lv2_log_warning (&logger, "%s\n", formats::FormatCore::refusedStateText);
        return LV2_STATE_ERR_UNKNOWN;
    }

    // Released after the port values, so the acquire in applyControls sees them.
    restored.store (true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

} // namespace nebrisk::lv2
