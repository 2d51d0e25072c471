// WAV files for the renders: PCM (16, 24, 32 bits) and 32-bit float in, 32-bit float out.
#pragma once

#include <string>
#include <vector>

namespace nebrisk::claphost
{
struct Audio
{
    double sampleRate = 48000.0;
    int channels = 0;
    std::vector<std::vector<float>> data; // per channel
};

/** Throws Failure on a file that is not a WAV file of the formats read. */
Audio readWav (const std::string& path);

/** 32-bit float; throws Failure when the file cannot be written. */
void writeWav (const std::string& path, const Audio& audio);
} // namespace nebrisk::claphost
