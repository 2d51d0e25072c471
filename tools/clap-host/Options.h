// The command line: the usage text, the operands each option takes, the numbers options read,
// and the settings that the renders and state streams after them are made with.
#pragma once

#include "Streams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nebrisk::claphost
{
// --help's text, also printed (to stderr) on bad usage.
extern const char* const usage;

// How the renders that follow run.
struct RenderSettings
{
    double bpm = 120.0;
    int blockSize = 512;
    bool transport = true;          // false: process without a transport (a free-running host)
    bool midBlockTransport = false; // the transport as events at the block's start and middle
    bool inPlace = false;           // one buffer for input and output
    bool secondThread = false;      // process, start and stop on a thread of their own
    int eventsEvery = 0;            // > 0: the first parameter set to its own value every so many samples
    bool mono = false;              // the mono port configuration
    bool fewerChannels = false;     // one channel passed to stereo ports
    bool resetFirst = false;        // reset before the first block, on the audio thread
};

/** How many operands `option` takes; an unknown option counts as taking one. */
size_t operandsOf (const std::string& option);

/** The whole of `text` as a finite number above zero. */
bool parsePositive (const std::string& text, double& value);

/** A sample position or a byte count: `text` with a 1 in front must read as a number, and the
    whole number it starts with is taken (std::stoll throws where there is none). */
bool parseCount (const std::string& text, int64_t& value);

/** Takes args[i] and its operand (moving i past it) when it sets how the renders or the state
    streams that follow run; false for any other argument, and for a bad operand. */
bool takeSetting (const std::vector<std::string>& args, size_t& i, RenderSettings& settings, StreamMode& stream);
} // namespace nebrisk::claphost
