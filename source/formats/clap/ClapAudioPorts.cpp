/*
 * Answers the host's audio-ports and audio-ports-config queries for one main input and one main
 * output. Port info reports the channel count the core runs now, or ProcessRunner::maxChannels
 * when there is no core. The two configurations, stereo at index 0 and mono at index 1, carry
 * their channel count as their ID, and selecting one passes that ID to the core's setChannels.
 * Every entry point first asks the instance's allows for its Entry tag and refuses when that
 * fails.
 */
#include "ClapAudioPorts.h"
#include "ClapInstance.h"

#include <cstdio>

namespace nebrisk::clap
{
namespace
{
using Entry = ClapMisuse::Entry;

// The two IDs differ so that each port's in_place_pair can name the other port.
constexpr clap_id inputPortId = 32768;
constexpr clap_id outputPortId = 1;

constexpr std::uint32_t numPortConfigs = 2;
// Index 0 gives 2 channels (stereo) and index 1 gives 1 (mono); configGet rejects any index at or
// past numPortConfigs before calling this.
constexpr int channelsOfConfig (std::uint32_t index) noexcept
{
    return index == 0 ? 2 : 1;
}

int channelsNow (const ClapInstance& self) noexcept
{
    return self.getCore() != nullptr ? self.getCore()->numChannels() : formats::ProcessRunner::maxChannels;
}

// The same count serves inputs and outputs, so the direction flag is ignored; it is 0 when allows
// refuses.
std::uint32_t portCount (const clap_plugin* p, bool)
{
    return ClapInstance::of (p).allows (Entry::audioPortsCount) ? 1u : 0u;
}

bool portGet (const clap_plugin* p, std::uint32_t index, bool isInput, clap_audio_port_info* info)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::audioPortsGet) || index != 0 || info == nullptr)
        return false;

    const auto channels = channelsNow (self);
    *info = {};
    info->id = isInput ? inputPortId : outputPortId;
    std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = (std::uint32_t) channels;
    // Only exactly one channel reports mono; any other count reports stereo.
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // The input pairs with port 1 and the output pairs with port 32768.
    info->in_place_pair = isInput ? outputPortId : inputPortId;
    return true;
}

std::uint32_t configCount (const clap_plugin* p)
{
    return ClapInstance::of (p).allows (Entry::portsConfigCount) ? numPortConfigs : 0u;
}

bool configGet (const clap_plugin* p, std::uint32_t index, clap_audio_ports_config* config)
{
    if (!ClapInstance::of (p).allows (Entry::portsConfigGet) || index >= numPortConfigs || config == nullptr)
        return false;

    const auto channels = channelsOfConfig (index);
    const auto* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    *config = {};
    // The ID is the channel count, so config 0 gets ID 2 and config 1 gets ID 1, the only IDs
    // configSelect takes.
    config->id = (clap_id) channels;
    std::snprintf (config->name, sizeof (config->name), "%s", channels == 1 ? "Mono" : "Stereo");
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = (std::uint32_t) channels;
    config->main_input_port_type = type;
    config->has_main_output = true;
    config->main_output_channel_count = (std::uint32_t) channels;
    config->main_output_port_type = type;
    return true;
}

bool configSelect (const clap_plugin* p, clap_id id)
{
    auto& self = ClapInstance::of (p);
    // A core must exist; the result is whatever setChannels returns for 1 or 2.
    return self.allows (Entry::portsConfigSelect) && self.getCore() != nullptr && (id == 1 || id == 2) &&
           self.getCore()->setChannels ((int) id);
}
} // namespace

// The aggregate initializers follow the field order of the CLAP structs.
const clap_plugin_audio_ports audioPortsExtension{portCount, portGet};
const clap_plugin_audio_ports_config audioPortsConfigExtension{configCount, configGet, configSelect};
} // namespace nebrisk::clap
