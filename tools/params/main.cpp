// nebrisk-param-table: prints the parameter table (source/params/ParameterTable.h) as JSON, for
// the scripts' tests to hold what they know of the parameters to it. Not installed.
#include "params/ParameterTable.h"

#include <charconv>
#include <iostream>
#include <string>

namespace
{
namespace params = nebrisk::params;

/** The shortest text that reads back as the same float. */
std::string number (float value)
{
    char text[32];
    // Without a format argument, to_chars writes the shortest text that reads back exactly,
    // independent of locale; for example, 0.1f gives "0.1".
    const auto result = std::to_chars (text, text + sizeof (text), value);
    // to_chars writes no terminator, so result.ptr marks the end of the text.
    return std::string (text, result.ptr);
}

std::string quoted (const char* text)
{
    std::string out = "\"";

    for (; *text != 0; ++text)
    {
        // Only quotes and backslashes are escaped; other characters, control characters included,
        // are copied as they are.
        if (*text == '"' || *text == '\\')
            out += '\\';

        out += *text;
    }

    return out + "\"";
}

const char* kindName (params::Kind kind)
{
    // continuous, and any value outside the listed enumerators, falls through to "continuous".
    switch (kind)
    {
        case params::Kind::choice:
            return "choice";
        case params::Kind::toggle:
            return "toggle";
        case params::Kind::continuous:
            break;
    }

    return "continuous";
}

} // namespace

// Only the argument count is checked; any argument at all gets the usage message.
int main (int argc, char*[])
{
    if (argc != 1)
    {
        std::cerr << "usage: nebrisk-param-table (prints the parameter table as JSON)\n";
        return 2;
    }

    std::cout << "[";

    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& p = params::parameterTable[i];
        // Objects are separated by ",\n " so the JSON prints one parameter per line; hostDefault
        // appears alongside the table's own default.
        std::cout << (i > 0 ? ",\n " : "\n ") << "{\"id\": " << quoted (p.id) << ", \"name\": " << quoted (p.name)
                  << ", \"kind\": \"" << kindName (p.kind) << "\", \"minimum\": " << number (p.minimum)
                  << ", \"maximum\": " << number (p.maximum) << ", \"step\": " << number (p.step)
                  << ", \"skew\": " << number (p.skew) << ", \"default\": " << number (p.defaultValue)
                  << ", \"hostDefault\": " << number (params::hostDefault (p)) << ", \"unit\": \""
                  << params::unitSymbol (p.unit) << "\", \"logarithmic\": " << (p.logarithmic ? "true" : "false")
                  << ", \"labels\": [";

        // A parameter without labels prints an empty array.
        for (int l = 0; l < p.labels.size; ++l)
            std::cout << (l > 0 ? ", " : "") << quoted (p.labels.items[l]);

        std::cout << "]}";
    }

    std::cout << "\n]\n";
    return 0;
}
