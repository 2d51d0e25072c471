/*
 * Turns the host's time:Position objects into JUCE position messages that the adapter later
 * carries across runs. The constructor maps every key once. read collects the object's properties
 * in one query, converts each with the shared number readers and replaces the pending message.
 * Only the last position object of a run therefore survives until nextPiece or skip takes it.
 */
#include "Lv2PlayHead.h"

#include "Lv2AtomUtil.h"
#include <lv2/time/time.h>

namespace nebrisk::lv2
{
Lv2PlayHead::Lv2PlayHead (const LV2_URID_Map& m, double rate)
    : numbers (NumberTypes::map (m))
    , sampleRate (rate)
    , object (m.map (m.handle, LV2_ATOM__Object))
    , blank (m.map (m.handle, LV2_ATOM__Blank))
    , positionType (m.map (m.handle, LV2_TIME__Position))
    , frame (m.map (m.handle, LV2_TIME__frame))
    , speed (m.map (m.handle, LV2_TIME__speed))
    , bar (m.map (m.handle, LV2_TIME__bar))
    , beat (m.map (m.handle, LV2_TIME__beat))
    , beatUnit (m.map (m.handle, LV2_TIME__beatUnit))
    , beatsPerBar (m.map (m.handle, LV2_TIME__beatsPerBar))
    , beatsPerMinute (m.map (m.handle, LV2_TIME__beatsPerMinute))
{
    // The adapter starts with no transport, at this instance's rate.
    adapter.reset (sampleRate);
}

void Lv2PlayHead::read (const LV2_Atom& body) noexcept
{
    // Both atom:Object and atom:Blank are accepted; the size check ensures the id and otype fields
    // lie within the atom before they are read.
    if ((body.type != object && body.type != blank) || body.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&body);

    if (obj->body.otype != positionType)
        return;

    const LV2_Atom *atomFrame = nullptr, *atomSpeed = nullptr, *atomBar = nullptr, *atomBeat = nullptr,
                   *atomBeatUnit = nullptr, *atomBeatsPerBar = nullptr, *atomBpm = nullptr;

    LV2_Atom_Object_Query query[] = {
        {frame, &atomFrame},        {speed, &atomSpeed},       {bar, &atomBar},
        {beat, &atomBeat},          {beatUnit, &atomBeatUnit}, {beatsPerBar, &atomBeatsPerBar},
        {beatsPerMinute, &atomBpm}, LV2_ATOM_OBJECT_QUERY_END};
    // Properties absent from the object leave their pointers null, which the readers below turn
    // into nullopt.
    lv2_atom_object_query (obj, query);

    auto number = [this] (const LV2_Atom* atom) -> std::optional<double>
    { return atom == nullptr ? std::nullopt : readNumber (numbers, atom->type, atom->size, atom + 1); };

    // The same conversions as JUCE's LV2 client (tempo and speed through float, the bar and the
    // frame through 64-bit integers), so that a session plays as it did.
    auto integer = [this] (const LV2_Atom* atom) -> std::optional<std::int64_t>
    { return atom == nullptr ? std::nullopt : readInteger (numbers, atom->type, atom->size, atom + 1); };

    // A time signature's parts as ints, saturated rather than overflowing.
    auto part = [] (std::int64_t v) { return (int) juce::jlimit<std::int64_t> (-65536, 65536, v); };

    PositionInfo next;
    const auto numerator = integer (atomBeatsPerBar);
    const auto denominator = integer (atomBeatUnit);

    // A time signature is set only when both of its parts are present.
    if (numerator && denominator)
        next.setTimeSignature (TimeSignature{part (*numerator), part (*denominator)});

    // The tempo is rounded through float, e.g. 120.1 becomes 120.09999847412109.
    if (const auto bpm = number (atomBpm))
        next.setBpm ((double) (float) *bpm);

    if (const auto ppq = number (atomBeat))
        next.setPpqPosition (*ppq);

    // A missing speed counts as stopped; any non-zero speed, negative included, counts as playing.
    next.setIsPlaying ((float) number (atomSpeed).value_or (0.0) != 0.0f);

    if (const auto bars = integer (atomBar))
        next.setBarCount (*bars);

    if (const auto frames = integer (atomFrame))
    {
        const auto samples = *frames;
        next.setTimeInSamples (samples);
        // Seconds follow from the frame at the instance's rate, e.g. frame 96000 at 48000 Hz is 2
        // s.
        next.setTimeInSeconds ((double) samples / sampleRate);
    }

    // The message is replaced, not merged: a later message in the same run drops every field of an
    // earlier one.
    message = next;
}
} // namespace nebrisk::lv2
