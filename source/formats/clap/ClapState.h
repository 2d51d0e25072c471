#pragma once

#include "Abi.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** The CLAP state extension: the core's saved state through the host's streams. A stream may
    take or give any number of bytes per call; one that fails, takes nothing or gives more than
    asked counts as failed, and a state longer than maximumStateBytes is refused before it is
    read to the end. A refused state leaves the plug-in as it was, said through the host's log. */
namespace nebrisk::clap
{
inline constexpr std::uint64_t maximumStateBytes = 4u << 20;

/** Writes every byte, or false. */
bool writeAll (const clap_ostream&, const juce::MemoryBlock&) noexcept;

/** Why a stream was not read to its end. */
enum class ReadFailure
{
    stream,
    tooLong
};

/** Reads the stream to its end, or says why not. */
std::optional<ReadFailure> readAll (const clap_istream&, juce::MemoryBlock&);

extern const clap_plugin_state stateExtension;
} // namespace nebrisk::clap
