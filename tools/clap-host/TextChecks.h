// --check-texts: every parameter's text round trip, garbage refused, tiny buffers kept in bounds.
#pragma once

#include "Abi.h"

namespace nebrisk::claphost
{
/** Prints each failed check and throws Failure when there was one; prints "texts checked" else. */
void checkParameterTexts (const clap_plugin* plugin, const clap_plugin_params* paramsExt);
} // namespace nebrisk::claphost
