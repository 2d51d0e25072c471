/*
 * Implements the state streams that the host passes to the plug-in's load and save. Each call
 * moves at most `chunk` bytes. A `failAfter` limit makes the stream return -1 once that many bytes
 * have moved. An endless read stream fills every request with 'x' and never reports the end.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace nebrisk::claphost
{
int64_t ReadStream::read (const clap_istream* s, void* buffer, uint64_t size)
{
    auto& self = *static_cast<ReadStream*> (s->ctx);
    // Every call is counted, including failed calls and endless ones.
    ++self.calls;

    if (self.mode.endless)
    {
        // The endless stream never returns 0, so a plug-in reading until the end would never stop.
        const auto n = std::min (size, self.mode.chunk);
        std::memset (buffer, 'x', (size_t) n);
        return (int64_t) n;
    }

    if (self.mode.failsAt (self.pos))
        return -1;

    // Example: 2500 bytes with a chunk of 1000 and requests of 4096 return 1000, 1000, 500, then 0
    // at the end.
    const auto n = std::min<uint64_t> ({size, self.mode.chunk, uint64_t (self.bytes.size() - self.pos)});
    if (n > 0) // an empty state's data() may be null, which memcpy must not be given
        std::memcpy (buffer, self.bytes.data() + self.pos, (size_t) n);
    self.pos += (size_t) n;
    return (int64_t) n;
}

// Example: with failAfter 1500 and a chunk of 1000, successive writes return 1000, then 500, then
// -1.
int64_t WriteStream::write (const clap_ostream* s, const void* buffer, uint64_t size)
{
    auto& self = *static_cast<WriteStream*> (s->ctx);

    if (self.mode.failsAt (self.bytes.size()))
        return -1;

    auto n = std::min (size, self.mode.chunk);
    if (self.mode.failAfter >= 0)
        n = std::min (n, (uint64_t) self.mode.failAfter - self.bytes.size());
    const auto* p = static_cast<const unsigned char*> (buffer);
    self.bytes.insert (self.bytes.end(), p, p + n);
    return (int64_t) n;
}
} // namespace nebrisk::claphost
