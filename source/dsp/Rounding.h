#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace nebrisk::rounding
{
/** std::round (halves away from zero) by truncation, without a library call: the same bits
    for every float, the sign of a zero result, NaN and infinities included. */
inline float halfAwayFromZero (float y) noexcept
{
    const auto magnitude = std::abs (y);
    const auto small = magnitude < 8388608.0f; // from 2^23 on every float is a whole number
    const auto whole = (float) (std::int32_t) (small ? magnitude : 0.0f);
    const auto rounded = whole + (magnitude - whole >= 0.5f ? 1.0f : 0.0f); // every step exact

    // Then y's sign, which round() keeps, also on a zero result.
    std::uint32_t bits, signBits;
    std::memcpy (&bits, &rounded, sizeof bits);
    std::memcpy (&signBits, &y, sizeof signBits);
    bits |= signBits & 0x80000000u;
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return small ? result : y;
}
} // namespace nebrisk::rounding
