// The state streams the host hands to the plug-in's save and load, and how hostile they are.
#pragma once

#include "Abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nebrisk::claphost
{
// How a state stream behaves: the bytes at most `chunk` a call, a read that fails after
// `failAfter` bytes, or one that never ends.
struct StreamMode
{
    uint64_t chunk = 1000;
    int64_t failAfter = -1;
    bool endless = false;

    /** Whether the stream fails once `moved` bytes have moved. */
    bool failsAt (uint64_t moved) const { return failAfter >= 0 && (int64_t) moved >= failAfter; }
};

struct ReadStream
{
    const std::vector<unsigned char>& bytes;
    StreamMode mode;
    size_t pos = 0;
    uint64_t calls = 0;
    clap_istream stream{this, &ReadStream::read};

    static int64_t read (const clap_istream* s, void* buffer, uint64_t size);
};

struct WriteStream
{
    StreamMode mode;
    std::vector<unsigned char> bytes;
    clap_ostream stream{this, &WriteStream::write};

    static int64_t write (const clap_ostream* s, const void* buffer, uint64_t size);
};
} // namespace nebrisk::claphost
