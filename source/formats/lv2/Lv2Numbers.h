#pragma once

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

/** Numbers as LV2 hosts send them: options (block lengths) and the fields of time:Position. */
namespace nebrisk::lv2
{
struct NumberTypes
{
    LV2_URID atomBool = 0, atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0;

    static NumberTypes map (const LV2_URID_Map&);
};

/** A number by its type and its size: atom:Int of 4 or 8 bytes (Audacity 3.2 sends 8),
    atom:Long, atom:Float, atom:Double, atom:Bool; nothing for anything else. */
std::optional<double> readNumber (const NumberTypes&, LV2_URID type, std::uint32_t size, const void* body) noexcept;

/** The same as a whole number: integers exactly, floating-point values truncated and saturated. */
std::optional<std::int64_t> readInteger (const NumberTypes&, LV2_URID type, std::uint32_t size,
                                         const void* body) noexcept;

/** The longest run the host will ask for: bufs:maxBlockLength, else bufs:nominalBlockLength,
    each read by type and size and taken when it is a whole number from 1 to maxBlockLength;
    otherwise fallbackBlockLength (a longer run is then processed in pieces). */
inline constexpr int maxBlockLength = 1 << 16;
inline constexpr int fallbackBlockLength = 4096;

int blockLengthFromOptions (const LV2_Options_Option* options, const NumberTypes&, LV2_URID maxKey,
                            LV2_URID nominalKey) noexcept;
} // namespace nebrisk::lv2
