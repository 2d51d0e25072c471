#pragma once

#include "Abi.h"

/** The CLAP params extension: the parameters as ClapParams describes them, their values as the
    core's bridge holds them, texts both ways, and a flush outside processing (the host's values
    in, the plug-in's own changes and gestures out). */
namespace nebrisk::clap
{
extern const clap_plugin_params paramsExtension;
} // namespace nebrisk::clap
