/*
 * Reads numbers out of atom bodies by matching the type URID and the byte size together, so a
 * 4-byte and an 8-byte atom:Int are both accepted. readInteger reads integer types exactly and
 * turns other numbers from readNumber into integers by truncation and saturation.
 * blockLengthFromOptions scans the host's options with readNumber for the maximum, then the
 * nominal, block length. The NumberTypes passed in must come from the same map that produced the
 * type URIDs being compared.
 */
#include "Lv2Numbers.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace nebrisk::lv2
{
namespace
{
// memcpy reads the value whatever the body's alignment, so the body pointer need not be aligned
// for T.
template <typename T>
double load (const void* body) noexcept
{
    T value;
    std::memcpy (&value, body, sizeof (T));
    return (double) value;
}
} // namespace

NumberTypes NumberTypes::map (const LV2_URID_Map& m)
{
    NumberTypes t;
    t.atomBool = m.map (m.handle, LV2_ATOM__Bool);
    t.atomInt = m.map (m.handle, LV2_ATOM__Int);
    t.atomLong = m.map (m.handle, LV2_ATOM__Long);
    t.atomFloat = m.map (m.handle, LV2_ATOM__Float);
    t.atomDouble = m.map (m.handle, LV2_ATOM__Double);
    return t;
}

std::optional<double> readNumber (const NumberTypes& t, LV2_URID type, std::uint32_t size, const void* body) noexcept
{
    // A type of 0 is refused outright, so it can never match a NumberTypes member that an unmapped
    // host also left at 0.
    if (body == nullptr || type == 0)
        return std::nullopt;

    if ((type == t.atomInt || type == t.atomBool) && size == sizeof (std::int32_t))
        return load<std::int32_t> (body);

    // atom:Int is accepted with 8 bytes as well as 4.
    if ((type == t.atomInt || type == t.atomLong) && size == sizeof (std::int64_t))
        return load<std::int64_t> (body);

    if (type == t.atomFloat && size == sizeof (float))
        return load<float> (body);

    if (type == t.atomDouble && size == sizeof (double))
        return load<double> (body);

    return std::nullopt;
}

std::optional<std::int64_t> readInteger (const NumberTypes& t, LV2_URID type, std::uint32_t size,
                                         const void* body) noexcept
{
    if (body == nullptr || type == 0)
        return std::nullopt;

    if ((type == t.atomInt || type == t.atomBool) && size == sizeof (std::int32_t))
    {
        std::int32_t value;
        std::memcpy (&value, body, sizeof (value));
        return value;
    }

    if ((type == t.atomInt || type == t.atomLong) && size == sizeof (std::int64_t))
    {
        std::int64_t value;
        std::memcpy (&value, body, sizeof (value));
        return value;
    }

    // Only float and double can reach this point.
    const auto value = readNumber (t, type, size, body);

    if (!value || std::isnan (*value))
        return std::nullopt;

    // 2^63 as a double: anything at or past it saturates.
    constexpr auto limit = 9223372036854775808.0;

    // Example: 1e19 gives INT64_MAX, -1e19 gives INT64_MIN, and 3.9 and -3.9 truncate toward zero
    // to 3 and -3.
    if (*value >= limit)
        return std::numeric_limits<std::int64_t>::max();

    if (*value < -limit)
        return std::numeric_limits<std::int64_t>::min();

    return (std::int64_t) *value;
}

int blockLengthFromOptions (const LV2_Options_Option* options, const NumberTypes& t, LV2_URID maxKey,
                            LV2_URID nominalKey) noexcept
{
    if (options == nullptr)
        return fallbackBlockLength;

    // The maximum key is tried across all options before the nominal key; the option list ends at
    // an entry whose key and value are both zero.
    for (const auto key : {maxKey, nominalKey})
        for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        {
            if (option->key != key || option->context != LV2_OPTIONS_INSTANCE)
                continue;

            const auto value = readNumber (t, option->type, option->size, option->value);

            // Example: 512.0 is taken; 0, 512.5 or 100000 (above 65536) are passed over for the
            // next candidate.
            if (value && *value >= 1.0 && *value <= (double) maxBlockLength && std::floor (*value) == *value)
                return (int) *value;
        }

    return fallbackBlockLength;
}
} // namespace nebrisk::lv2
