// One instance of the plug-in in its module: loaded, checked and unloaded, described, set,
// its state saved and loaded through the streams, and renders through it. The text and editor
// checks run on it from TextChecks and Editor.
#pragma once

#include "Events.h"
#include "Host.h"
#include "Options.h"
#include "Streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nebrisk::claphost
{
class Session
{
public:
    explicit Session (const std::string& path, bool offerTimers = true, bool offerFds = true);
    ~Session();

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    void describe();
    void checkTexts();
    void editor (double scale, bool gestures = false);
    void set (const std::string& nameAndText, int64_t sample = -1);
    void saveState (const std::string& path, StreamMode mode);
    void loadState (const std::string& path, StreamMode mode);
    void render (const std::string& inPath, const std::string& outPath, const RenderSettings& settings);

private:
    struct TimedSetting
    {
        int64_t sample;
        clap_id id;
        double value;
    };

    Host host;
    void* library = nullptr;
    const clap_plugin_entry* entry = nullptr;
    bool entryInitialised = false;
    const clap_plugin_factory* factory = nullptr;
    const clap_plugin_descriptor* descriptor = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* paramsExt = nullptr;
    const clap_plugin_state* stateExt = nullptr;
    const clap_plugin_audio_ports* portsExt = nullptr;
    const clap_plugin_audio_ports_config* portsConfigExt = nullptr;
    clap_id otherPortConfig = CLAP_INVALID_ID; // one not selected, to try while active
    bool selectWhileActiveSaid = false;
    InputEvents pending;
    EventList blockEvents;
    std::vector<TimedSetting> timed;

    /** Selects the port configuration of `channels` in and out, and checks the ports then say so. */
    void selectPorts (int channels);

    // Settings made outside a render reach the plug-in through a flush.
    void flushPending();
};
} // namespace nebrisk::claphost
