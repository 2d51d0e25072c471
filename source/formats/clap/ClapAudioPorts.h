#pragma once

#include "Abi.h"

/** The CLAP audio-ports and audio-ports-config extensions: one main input and one main output,
    stereo or mono alike (the configurations' IDs are their channel counts), chosen while
    deactivated. The ports answer with the channels the core runs now. */
namespace nebrisk::clap
{
extern const clap_plugin_audio_ports audioPortsExtension;
extern const clap_plugin_audio_ports_config audioPortsConfigExtension;
} // namespace nebrisk::clap
