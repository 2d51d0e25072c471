/*
 * Moves the core's saved state through the host's streams. writeAll and readAll loop over calls
 * that may move any number of bytes. The save and load entries check the call first, then hand the
 * bytes to or from the core.
 */
#include "ClapState.h"
#include "ClapInstance.h"

namespace nebrisk::clap
{
bool writeAll (const clap_ostream& stream, const juce::MemoryBlock& block) noexcept
{
    const auto* bytes = static_cast<const char*> (block.getData());
    std::uint64_t done = 0;

    while (done < block.getSize())
    {
        // The host may take fewer bytes than offered; the next pass writes the rest, starting from
        // done.
        const auto written = stream.write (&stream, bytes + done, block.getSize() - done);

        // A stream that takes nothing would loop forever: it counts as failed.
        if (written <= 0 || (std::uint64_t) written > block.getSize() - done)
            return false;

        done += (std::uint64_t) written;
    }

    return true;
}

std::optional<ReadFailure> readAll (const clap_istream& stream, juce::MemoryBlock& block)
{
    char chunk[4096];

    for (;;)
    {
        const auto got = stream.read (&stream, chunk, sizeof (chunk));

        if (got == 0)
            return {};

        if (got < 0 || (std::uint64_t) got > sizeof (chunk))
            return ReadFailure::stream;

        // This is checked before appending, so the block never grows past maximumStateBytes (4
        // MiB). A longer stream fails on the chunk that would cross the limit.
        if (block.getSize() + (std::uint64_t) got > maximumStateBytes)
            return ReadFailure::tooLong;

        block.append (chunk, (std::size_t) got);
    }
}

namespace
{
using Entry = ClapMisuse::Entry;

bool save (const clap_plugin* p, const clap_ostream* stream)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::stateSave) || stream == nullptr || stream->write == nullptr || self.getCore() == nullptr)
        return false;

    return writeAll (*stream, self.getCore()->saveState());
}

bool load (const clap_plugin* p, const clap_istream* stream)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::stateLoad) || stream == nullptr || stream->read == nullptr || self.getCore() == nullptr)
        return false;

    juce::MemoryBlock block;

    // The whole stream is read before the core sees it, so a failed read leaves the state as it
    // was.
    if (const auto failure = readAll (*stream, block))
    {
        self.log (CLAP_LOG_WARNING,
                  *failure == ReadFailure::tooLong
                      ? "Nebrisk Tessit: the state is too long to be ours; the state is left as it was"
                      : "Nebrisk Tessit: the state stream failed; the state is left as it was");
        return false;
    }

    // The host rescans the values a state sets: they are not sent back as changes.
    const ClapOutEvents::Muted muted (*self.getOutEvents());

    if (!self.getCore()->loadState (block.getData(), block.getSize()))
    {
        self.log (CLAP_LOG_WARNING, formats::FormatCore::refusedStateText);
        return false;
    }

    // Values changed by the load reach the host through this rescan, since Muted kept them off the
    // output queue.
    if (const auto* params = self.getHostParams(); params != nullptr && params->rescan != nullptr)
        params->rescan (self.getHost(), CLAP_PARAM_RESCAN_VALUES);

    return true;
}
} // namespace

// The functions are in clap_plugin_state order: save, load.
const clap_plugin_state stateExtension{save, load};
} // namespace nebrisk::clap
