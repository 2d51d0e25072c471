// The LV2 plug-in's entry point: the descriptor hosts find through lv2_descriptor.
#include "Lv2Instance.h"

#include <lv2/state/state.h>

#include <cstring>

namespace
{
using nebrisk::lv2::Lv2Instance;

// Every callback receives the handle create returned, so this cast recovers the instance.
Lv2Instance* self (LV2_Handle handle)
{
    return static_cast<Lv2Instance*> (handle);
}

// The flags and features LV2 passes to save and restore are not used.
const LV2_State_Interface stateInterface{
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
    { return self (h)->save (store, handle); },
    [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
        const LV2_Feature* const*) { return self (h)->restore (retrieve, handle); }};

// Deactivate does nothing, so everything prepared stays until cleanup deletes the instance;
// extension_data offers only the state interface.
const LV2_Descriptor descriptor{
    nebrisk::lv2::pluginUri,
    [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return Lv2Instance::create (sampleRate, features); },
    [] (LV2_Handle h, std::uint32_t port, void* data) { self (h)->connect (port, data); },
    [] (LV2_Handle h) { self (h)->activate(); },
    [] (LV2_Handle h, std::uint32_t numSamples) { self (h)->run (numSamples); },
    [] (LV2_Handle) {},
    [] (LV2_Handle h) { delete self (h); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; }};
} // namespace

// The library holds one plug-in: index 0 returns it, and any other index ends the host's scan.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
