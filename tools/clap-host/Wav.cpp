/*
 * Reads RIFF/WAVE files into per-channel float arrays and writes them back as 32-bit IEEE float.
 * readWav loads the whole file into memory and walks its chunks to find the format and the sample
 * data. It then converts each interleaved frame, sign-extending integer samples and scaling them
 * so that full scale is 1.0. writeWav writes a fixed 44-byte header followed by interleaved
 * floats, taking the frame count from the first channel. Both report trouble by throwing Failure.
 */
#include "Wav.h"

#include "Failure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace nebrisk::claphost
{
namespace
{
// Builds an unsigned little-endian value from up to 4 bytes, starting at the last so that p[0]
// lands in the low byte: bytes {0x34, 0x12} give 0x1234.
uint32_t readLe (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Writes the low 'bytes' bytes of value, least significant first, the mirror of readLe.
void writeLe (std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put ((char) ((value >> (8 * i)) & 0xff));
}
} // namespace

Audio readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // The whole file is read at once; a file that cannot be opened yields no bytes and so fails
    // the size check below.
    const std::vector<unsigned char> raw ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (raw.size() < 12 || std::memcmp (raw.data(), "RIFF", 4) != 0 || std::memcmp (raw.data() + 8, "WAVE", 4) != 0)
        throw Failure{"'" + path + "' is not a WAV file"};

    int format = 0, bits = 0;
    Audio audio;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    // Chunks follow the 12-byte RIFF header, each an 8-byte id and size and then its body; the
    // loop stops when fewer than 8 bytes remain for a header, and a later fmt or data chunk
    // overrides an earlier one.
    for (size_t pos = 12; pos + 8 <= raw.size();)
    {
        const auto size = (size_t) readLe (&raw[pos + 4], 4);
        const auto* body = &raw[pos + 8];
        // available clips a declared size that runs past the end of the file, so a truncated data
        // chunk yields only the bytes actually present.
        const auto available = std::min (size, raw.size() - pos - 8);

        if (std::memcmp (&raw[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = (int) readLe (body, 2);
            audio.channels = (int) readLe (body + 2, 2);
            audio.sampleRate = readLe (body + 4, 4);
            // Offsets 2, 4 and 14 of the fmt body give channels, sample rate and bits per sample;
            // byte rate and block align are not read, and the frame size is derived from channels
            // and bits instead.
            bits = (int) readLe (body + 14, 2);

            if (format == 0xfffe && available >= 26)
                format = (int) readLe (body + 24, 2); // the sub-format's first two bytes
        }
        else if (std::memcmp (&raw[pos], "data", 4) == 0)
        {
            samples = body;
            sampleBytes = available;
        }

        // Bodies are padded to an even length, so a size of 5 advances 8 + 5 + 1 = 14 bytes; the
        // declared size is used, not available, so a truncated chunk moves pos past the end and
        // ends the loop.
        pos += 8 + size + (size & 1);
    }

    // Only 16-, 24- and 32-bit integer PCM and 32-bit float pass; 8-bit or 64-bit files fail the
    // check below.
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;

    if (samples == nullptr || audio.channels < 1 || !(pcm || ieee))
        throw Failure{"'" + path + "': only PCM 16/24/32-bit and 32-bit float WAV are read"};

    const auto frameBytes = (size_t) audio.channels * (size_t) (bits / 8);
    // Bytes that do not fill a whole frame are dropped: 1001 bytes of 16-bit stereo (4 bytes a
    // frame) give 250 frames.
    const auto frames = sampleBytes / frameBytes;
    audio.data.assign ((size_t) audio.channels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
    {
        for (int ch = 0; ch < audio.channels; ++ch)
        {
            const auto* p = samples + f * frameBytes + (size_t) ch * (size_t) (bits / 8);
            const auto word = readLe (p, bits / 8);
            float value;

            if (ieee)
                std::memcpy (&value, &word, 4);
            else
            {
                // Sign-extend, then scale as 1.0 = full scale.
                const auto shift = 32 - bits;
                // For 24 bits, a shift of 8 moves the sample's sign bit to bit 31 and the
                // arithmetic shift back extends it; dividing by 2^23 maps -8388608 to -1.0 and
                // 8388607 to just under 1.0.
                value = (float) ((double) ((int32_t) (word << shift) >> shift) / std::ldexp (1.0, bits - 1));
            }

            audio.data[(size_t) ch][f] = value;
        }
    }

    return audio;
}

void writeWav (const std::string& path, const Audio& audio)
{
    std::ofstream out (path, std::ios::binary);
    // The loop below reads this many samples from each of audio.channels channels, so every
    // channel must be at least as long as the first.
    const auto frames = audio.data.empty() ? 0 : audio.data[0].size();
    const auto dataBytes = (uint32_t) (frames * (size_t) audio.channels * 4);

    out.write ("RIFF", 4);
    // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 of fmt chunk and 8
    // of data header make 36, plus the samples.
    writeLe (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    writeLe (out, 16, 4);
    writeLe (out, 3, 2); // IEEE float
    writeLe (out, (uint32_t) audio.channels, 2);
    writeLe (out, (uint32_t) audio.sampleRate, 4);
    // Byte rate and block align for 4-byte samples: 48000 Hz stereo gives 384000 and 8.
    writeLe (out, (uint32_t) audio.sampleRate * (uint32_t) audio.channels * 4, 4);
    writeLe (out, (uint32_t) audio.channels * 4, 2);
    writeLe (out, 32, 2);
    out.write ("data", 4);
    writeLe (out, dataBytes, 4);

    // Interleaved frame by frame, each float written as its bytes lie in memory.
    for (size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < audio.channels; ++ch)
            out.write (reinterpret_cast<const char*> (&audio.data[(size_t) ch][f]), 4);

    // Checked once at the end; a failed open also leaves the stream failed, so it is reported here
    // too.
    if (!out)
        throw Failure{"writing '" + path + "' failed"};
}
} // namespace nebrisk::claphost
