// Short ways into the plug-in's side that the session, the text checks and the editor check share.
#pragma once

#include "Abi.h"

#include <cstdint>

namespace nebrisk::claphost
{
template <typename Extension>
const Extension* extensionOf (const clap_plugin* plugin, const char* id)
{
    return static_cast<const Extension*> (plugin->get_extension (plugin, id));
}

/** The parameter at `index` as the plug-in describes it (all zero where it does not). */
inline clap_param_info paramInfo (const clap_plugin* plugin, const clap_plugin_params* paramsExt, uint32_t index)
{
    clap_param_info info{};
    paramsExt->get_info (plugin, index, &info);
    return info;
}
} // namespace nebrisk::claphost
