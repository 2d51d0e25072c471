// The module's one export, clap_entry, and its factory of one plug-in.

#include "ClapInstance.h"

#include <cstring>
#include <mutex>

namespace nebrisk::clap
{
namespace
{
// CLAP requires the feature list to end with a null pointer.
const char* const features[] = {"audio-effect", "distortion", "stereo", "mono", nullptr};

const clap_plugin_descriptor descriptor{
    CLAP_VERSION,
    "example.nebrisk.tessit",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    "Distortion and glitch audio effect",
    features,
};

// JUCE starts with the first plug-in instance, not here: a host may scan the module without
// creating anything.
std::mutex entryLock;
// Counts init calls minus deinit calls under entryLock, never dropping below zero.
int entryCount = 0;

// A factory with exactly one plug-in: count 1, and a descriptor only at index 0.
const clap_plugin_factory factory{
    [] (const clap_plugin_factory*) { return 1u; },
    [] (const clap_plugin_factory*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin*
    {
        // Refuses a null host or id, any id other than the descriptor's, and a host whose CLAP
        // version is incompatible.
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 ||
            !clap_version_is_compatible (host->clap_version))
            return nullptr;

        // The instance is heap-allocated and only its clap_plugin is handed back; nothing here
        // keeps the pointer.
        return (new ClapInstance (host, &descriptor))->plugin();
    },
};
} // namespace
} // namespace nebrisk::clap

// C linkage keeps the exported name clap_entry unmangled, as hosts look it up by that name.
extern "C"
{
    // Default visibility exports the symbol even when the build hides symbols by default.
    __attribute__ ((visibility ("default"))) extern const clap_plugin_entry clap_entry;

    const clap_plugin_entry clap_entry{
        CLAP_VERSION,
        [] (const char*)
        {
            // Init always succeeds, and JUCE is not started here.
            const std::lock_guard<std::mutex> lock (nebrisk::clap::entryLock);
            ++nebrisk::clap::entryCount;
            return true;
        },
        []
        {
            const std::lock_guard<std::mutex> lock (nebrisk::clap::entryLock);
            // Clamped so that an extra deinit leaves the count at zero.
            nebrisk::clap::entryCount = std::max (0, nebrisk::clap::entryCount - 1);
        },
        [] (const char* id) -> const void*
        { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &nebrisk::clap::factory : nullptr; },
    };
}
