#pragma once

#include "Lv2Numbers.h"
#include "Lv2PlayHead.h"
#include "Lv2Ports.h"
#include "formats/common/FormatCore.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

/** One instance of the LV2 plug-in: the processor behind the ports of Lv2Ports.h.

    Control ports are applied at the start of each run, each only when its value differs from
    the last one seen on it (every port on the first run): a host that writes its controls back
    unchanged after a restore leaves the restored state playing. A restore takes the ports'
    values at that moment as seen, so that only what a host sets afterwards (a preset's ports,
    `jalv -c`) is applied on top. The UI reaches the instance through instance-access. */
namespace nebrisk::lv2
{
class Lv2Instance
{
public:
    /** Null when the host gives an unusable sample rate. Without urid:map the instance runs on
        its audio and control ports and its own clock: no events, no state. */
    static Lv2Instance* create (double sampleRate, const LV2_Feature* const* features);

    void connect (std::uint32_t port, void* data) noexcept;

    /** LV2's activate: the instance starts afresh (signal state cleared, the own clock from
        step 0); its state, its ports and what the host told of its transport stay. Cheap:
        everything was prepared at instantiation (Audacity activates around every preview). */
    void activate() noexcept;
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function, LV2_State_Handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle);

    RavokDistortionProcessor& getProcessor() noexcept { return core.getProcessor(); }
    formats::HostValueBridge& getBridge() noexcept { return core.getBridge(); }

private:
    Lv2Instance (double sampleRate, const LV2_URID_Map* hostMap, const LV2_Feature* const* features);

    bool mapped;
    LV2_URID_Map map;
    LV2_Log_Logger logger{};
    Lv2PlayHead playHead;
    formats::FormatCore core; // last: it goes first, while the play head it reads still lives

    LV2_URID atomSequence, atomString, atomObject, atomInt, stateUrid, programUrid, stateChangedUrid;

    const float* audioIn[2]{};
    float* audioOut[2]{};
    const LV2_Atom_Sequence* inEvents = nullptr;
    LV2_Atom_Sequence* outEvents = nullptr;
    float* latencyOut = nullptr;
    const float* freeWheelingIn = nullptr;
    const float* enabledIn = nullptr;
    std::array<const float*, params::numParameters> controls{};

    // The audio thread's memory of the control ports.
    std::array<float, params::numParameters> lastSeen{};
    bool firstRun = true;

    // A restore's view of the ports, handed to the next run.
    std::array<std::atomic<float>, params::numParameters> portsAtRestore{};
    std::atomic<bool> restored{false};
    std::atomic<bool> stateChanged{false};

    void applyControls() noexcept;
    void readEvents() noexcept;
    void writeEvents() noexcept;
};
} // namespace nebrisk::lv2
