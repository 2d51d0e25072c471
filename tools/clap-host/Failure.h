// What the host throws wherever an action fails: main() prints the message and exits 1.
#pragma once

#include <string>

namespace nebrisk::claphost
{
struct Failure
{
    std::string message;
};
} // namespace nebrisk::claphost
