/*
 * Checks the plug-in's conversions between parameter values and their text, one parameter at a
 * time. Each parameter gets a round trip over its range, a set of malformed texts that must be
 * refused, writes into very small buffers that must stay in bounds, and a lookup with an ID taken
 * to be unknown. Each problem is printed and counted. The check throws one Failure at the end
 * instead of stopping at the first problem.
 */
#include "TextChecks.h"

#include "Failure.h"
#include "PluginAccess.h"

#include <cstring>
#include <iostream>
#include <string>

namespace nebrisk::claphost
{
void checkParameterTexts (const clap_plugin* plugin, const clap_plugin_params* paramsExt)
{
    int failures = 0;
    auto fail = [&failures] (const std::string& what)
    {
        std::cerr << "text check: " << what << "\n";
        ++failures;
    };

    for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
    {
        const auto info = paramInfo (plugin, paramsExt, i);
        const std::string name = info.name;
        // A stepped parameter is tried at every integer step, so a range of 0 to 4 gives 0, 1, 2,
        // 3 and 4. Any other parameter is tried at 17 evenly spaced values, including both ends.
        const auto steps = (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? (int) (info.max_value - info.min_value) : 16;

        for (int k = 0; k <= steps; ++k)
        {
            const auto value = info.min_value + (info.max_value - info.min_value) * k / steps;
            char text[256];
            double back = -1.0;

            if (!paramsExt->value_to_text (plugin, info.id, value, text, sizeof (text)))
            {
                fail (name + ": no text for " + std::to_string (value));
                continue;
            }

            // The plug-in's own text must be readable back as a value.
            if (!paramsExt->text_to_value (plugin, info.id, text, &back))
            {
                fail (name + ": its own text '" + std::string (text) + "' is refused");
                continue;
            }

            char again[256];
            // Converting back to text a second time must give the same text, and the value must
            // lie within range. For a stepped parameter, the value must come back exactly.
            paramsExt->value_to_text (plugin, info.id, back, again, sizeof (again));

            if (std::strcmp (text, again) != 0 || back < info.min_value || back > info.max_value ||
                ((info.flags & CLAP_PARAM_IS_STEPPED) != 0 && back != value))
                fail (name + ": '" + text + "' reads back as " + std::to_string (back) + " ('" + again + "')");
        }

        for (const char* garbage : {"", " ", "abc", "12abc", "1e999", "nan", "inf", "-", "0x10", "1,5", "99999",
                                    "-99999", "5 %%", "ON OFF", "2.5.1"})
        {
            // 12345 is only a marker, so that an accepted garbage text shows what the plug-in read
            // it as.
            double value = 12345.0;
            if (paramsExt->text_to_value (plugin, info.id, garbage, &value))
                fail (name + ": garbage '" + garbage + "' read as " + std::to_string (value));
        }

        // A buffer of one byte, and a few: terminated, and nothing written past them.
        for (uint32_t capacity : {1u, 3u})
        {
            char buffer[8];
            // An 8-byte buffer filled with '#' shows any write beyond the capacity passed.
            std::memset (buffer, '#', sizeof (buffer));
            const auto ok = paramsExt->value_to_text (plugin, info.id, info.default_value, buffer, capacity);
            if (ok && std::memchr (buffer, '\0', capacity) == nullptr)
                fail (name + ": text in " + std::to_string (capacity) + " bytes is not terminated");
            // These bytes are checked even when the conversion is refused, because a refusal must
            // not write past the capacity either.
            for (auto c = capacity; c < sizeof (buffer); ++c)
                if (buffer[c] != '#')
                    fail (name + ": text written past " + std::to_string (capacity) + " bytes");
        }

        double value = 0.0;
        // The real ID XORed with a fixed constant is taken to be one the plug-in lacks. Both the
        // value lookup and the text lookup must refuse it.
        if (paramsExt->get_value (plugin, info.id ^ 0x5a5a5a5au, &value) ||
            paramsExt->text_to_value (plugin, info.id ^ 0x5a5a5a5au, "1", &value))
            fail ("an unknown parameter ID is answered");
    }

    // All parameters are checked before any failure is reported, so one run lists every problem.
    if (failures > 0)
        throw Failure{std::to_string (failures) + " parameter text check(s) failed"};
    std::cout << "texts checked\n";
}
} // namespace nebrisk::claphost
