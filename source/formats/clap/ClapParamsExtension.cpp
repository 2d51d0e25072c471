/*
 * Implements the params extension as free functions. Each one fetches the instance, asks its
 * misuse check first, and then needs the core's bridge, which is absent until the instance has a
 * core. ClapParams converts values and texts. flush applies the host's events through the instance
 * and then drains the plug-in's own queued changes to the host.
 */
#include "ClapParamsExtension.h"
#include "ClapInstance.h"
#include "ClapParams.h"

#include <algorithm>
#include <cstring>

namespace nebrisk::clap
{
namespace
{
using Entry = ClapMisuse::Entry;

/** The bridge, once the instance has one. */
formats::HostValueBridge* bridgeOf (const ClapInstance& self) noexcept
{
    return self.getCore() != nullptr ? &self.getCore()->getBridge() : nullptr;
}

std::uint32_t count (const clap_plugin* p)
{
    // A refused call reports no parameters rather than failing.
    return ClapInstance::of (p).allows (Entry::paramsCount) ? (std::uint32_t) params::numParameters : 0u;
}

bool getInfo (const clap_plugin* p, std::uint32_t index, clap_param_info* info)
{
    auto& self = ClapInstance::of (p);
    const auto* bridge = bridgeOf (self);

    // index is unsigned, so the single upper bound also catches a value a host meant as negative.
    if (!self.allows (Entry::paramsGetInfo) || info == nullptr || index >= (std::uint32_t) params::numParameters ||
        bridge == nullptr)
        return false;

    describe ((int) index, bridge->parameter ((int) index), *info);
    return true;
}

bool getValue (const clap_plugin* p, clap_id id, double* value)
{
    auto& self = ClapInstance::of (p);
    const auto* bridge = bridgeOf (self);
    const auto index = indexOfId (id);

    if (!self.allows (Entry::paramsGetValue) || value == nullptr || index < 0 || bridge == nullptr)
        return false;

    *value = clapFromPlain (index, bridge->parameter (index), bridge->plainValue (index));
    return true;
}

bool valueToText (const clap_plugin* p, clap_id id, double value, char* buffer, std::uint32_t capacity)
{
    auto& self = ClapInstance::of (p);
    const auto* bridge = bridgeOf (self);
    const auto index = indexOfId (id);

    if (!self.allows (Entry::paramsValueToText) || buffer == nullptr || capacity == 0 || index < 0 || bridge == nullptr)
        return false;

    const auto text = textOf (index, bridge->parameter (index), value);

    // textOf gives empty text for NaN or infinite values, which is refused here.
    if (text.isEmpty())
        return false;

    // Cut at a character, not inside one.
    const auto utf8 = text.toRawUTF8();
    auto length = std::min<std::size_t> (std::strlen (utf8), capacity - 1);

    // This steps back while the byte at the cut is a UTF-8 continuation byte. With capacity 4 and
    // "ab" followed by a 3-byte character, length goes from 3 to 2, and the buffer holds "ab" and
    // the null.
    while (length > 0 && (((unsigned char) utf8[length]) & 0xc0) == 0x80)
        --length;

    std::memcpy (buffer, utf8, length);
    buffer[length] = '\0';
    return true;
}

bool textToValue (const clap_plugin* p, clap_id id, const char* text, double* value)
{
    auto& self = ClapInstance::of (p);
    const auto* bridge = bridgeOf (self);
    const auto index = indexOfId (id);

    if (!self.allows (Entry::paramsTextToValue) || text == nullptr || value == nullptr || index < 0 ||
        bridge == nullptr)
        return false;

    const auto parsed = valueOfText (index, bridge->parameter (index), juce::String::fromUTF8 (text));

    if (!parsed)
        return false;

    *value = *parsed;
    return true;
}

void flush (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::paramsFlush) || bridgeOf (self) == nullptr)
        return;

    // Input events are applied before the output queue is drained; headers the list returns as
    // null are skipped.
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
        for (std::uint32_t i = 0, n = in->size (in); i < n; ++i)
            if (const auto* header = in->get (in, i))
                self.applyParamEvent (*header);

    self.getOutEvents()->drainInto (out);
}
} // namespace

// The functions are in clap_plugin_params order: count, get_info, get_value, value_to_text,
// text_to_value, flush.
const clap_plugin_params paramsExtension{count, getInfo, getValue, valueToText, textToValue, flush};
} // namespace nebrisk::clap
