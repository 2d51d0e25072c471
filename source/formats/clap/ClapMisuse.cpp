/*
 * Decides whether each CLAP entry may run now, checking the thread it arrives on and whether the
 * instance is initialised, active and processing, against a table of rules indexed by
 * ClapMisuse::Entry. Each kind of misuse, meaning an entry paired with the rule it breaks, moves
 * through three atomic states (unseen, pending, said), so it asserts once and is written to the
 * host's log at most once. Kinds seen before init has found a log are written out when it does. A
 * broken rule whose bit is in the rule's `noted` mask is reported but the call goes ahead; any
 * other broken rule refuses the call. Thread tests use the host's thread-check extension, and
 * without one every thread counts as the right one.
 */
#include "ClapMisuse.h"

#include <juce_core/juce_core.h>

#include <iterator>
#include <utility>

namespace nebrisk::clap
{
namespace
{
enum class Thread : std::uint8_t
{
    any,
    main,
    audio,
    mainOrAudio,
    // Resolved in allows: the audio thread while the instance is active, the main thread
    // otherwise.
    audioIfActive // params.flush
};

// What a function needs of the instance; `threadRule` marks the thread among the noted rules.
enum : std::uint8_t
{
    needsInit = 1,
    needsActive = 2,
    needsInactive = 4,
    needsProcessing = 8,
    needsStopped = 16,
    // threadRule never appears in `needs`; it only marks, in `noted`, that a wrong thread is let
    // through.
    threadRule = 32
};

struct Rule
{
    const char* name;
    const char* documented;
    Thread thread;
    std::uint8_t needs;
    // destroy notes threadRule and needsInactive, so destroying off the main thread or while
    // active is logged and still runs; latency.get notes needsActive so that it can be called
    // while the plug-in is being activated.
    std::uint8_t noted = 0; // rules said but not enforced
};

// In the order of ClapMisuse::Entry.
constexpr Rule rules[] = {
    {"clap_plugin.init", "[main-thread], once", Thread::main, 0},
    {"clap_plugin.destroy", "[main-thread & !active]", Thread::main, needsInactive, threadRule | needsInactive},
    {"clap_plugin.activate", "[main-thread & !active]", Thread::main, needsInit | needsInactive},
    {"clap_plugin.deactivate", "[main-thread & active], after stop_processing", Thread::main,
     needsInit | needsActive | needsStopped},
    {"clap_plugin.start_processing", "[audio-thread & active & !processing]", Thread::audio,
     needsInit | needsActive | needsStopped},
    {"clap_plugin.stop_processing", "[audio-thread & active & processing]", Thread::audio,
     needsInit | needsActive | needsProcessing},
    {"clap_plugin.reset", "[audio-thread & active]", Thread::audio, needsInit | needsActive},
    {"clap_plugin.process", "[audio-thread & active & processing]", Thread::audio,
     needsInit | needsActive | needsProcessing},
    {"clap_plugin.get_extension", "[thread-safe], from init on", Thread::any, needsInit},
    {"clap_plugin.on_main_thread", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.count", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.get_info", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.get_value", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.value_to_text", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.text_to_value", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_params.flush", "[active ? audio-thread : main-thread]", Thread::audioIfActive, needsInit},
    {"clap_plugin_state.save", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_state.load", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_audio_ports.count", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_audio_ports.get", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_audio_ports_config.count", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_audio_ports_config.get", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_audio_ports_config.select", "[main-thread & plugin-deactivated]", Thread::main,
     needsInit | needsInactive},
    {"clap_plugin_latency.get", "[main-thread & (being-activated | active)]", Thread::main, needsInit | needsActive,
     needsActive},
    {"clap_plugin_tail.get", "[main-thread,audio-thread]", Thread::mainOrAudio, needsInit},
    {"clap_plugin_gui.is_api_supported", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.get_preferred_api", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.create", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.destroy", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.set_scale", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.get_size", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.can_resize", "[main-thread & !floating]", Thread::main, needsInit},
    {"clap_plugin_gui.get_resize_hints", "[main-thread & !floating]", Thread::main, needsInit},
    {"clap_plugin_gui.adjust_size", "[main-thread & !floating]", Thread::main, needsInit},
    {"clap_plugin_gui.set_size", "[main-thread & !floating]", Thread::main, needsInit},
    {"clap_plugin_gui.set_parent", "[main-thread & !floating]", Thread::main, needsInit},
    {"clap_plugin_gui.set_transient", "[main-thread & floating]", Thread::main, needsInit},
    {"clap_plugin_gui.suggest_title", "[main-thread & floating]", Thread::main, needsInit},
    {"clap_plugin_gui.show", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_gui.hide", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_timer_support.on_timer", "[main-thread]", Thread::main, needsInit},
    {"clap_plugin_posix_fd_support.on_fd", "[main-thread]", Thread::main, needsInit},
};

// Each entry's rule is found by indexing with the entry, so the table's order and length must
// match Entry.
static_assert (std::size (rules) == (std::size_t) ClapMisuse::Entry::count, "one rule per entry");

// In the order of ClapMisuse::Broken.
constexpr const char* brokenTexts[] = {
    "before init",
    "a second time",
    "off the main thread",
    "off the audio thread",
    "on neither the main nor the audio thread",
    "while active",
    "while not active",
    "while processing",
    "while not processing",
};

// Which rule each kind of misuse breaks, for the noted ones.
constexpr std::uint8_t brokenRules[] = {
    needsInit, 0, threadRule, threadRule, threadRule, needsInactive, needsActive, needsStopped, needsProcessing,
};
} // namespace

ClapMisuse::ClapMisuse (const clap_host* h) noexcept
    : host (h)
{
}

bool ClapMisuse::allowsInit() noexcept
{
    // init's rule notes nothing, so a second init is reported and refused.
    if (initialised.load())
        return !broke (Entry::init, again);

    // A plug-in may ask for the host's extensions from init on, not before.
    if (host->get_extension != nullptr)
    {
        const auto* check =
            static_cast<const clap_host_thread_check*> (host->get_extension (host, CLAP_EXT_THREAD_CHECK));
        const auto* log = static_cast<const clap_host_log*> (host->get_extension (host, CLAP_EXT_LOG));
        // The thread check is kept only when both of its functions are present, so isMainThread
        // and isAudioThread can call them without testing for null; the log gets the same
        // treatment.
        threadCheck =
            check != nullptr && check->is_main_thread != nullptr && check->is_audio_thread != nullptr ? check : nullptr;
        hostLog = log != nullptr && log->log != nullptr ? log : nullptr;
    }

    // What was seen before there was a log to say it.
    if (hostLog.load() != nullptr)
        for (std::size_t kind = 0; kind < kinds.size(); ++kind)
            if (std::uint8_t expected = pending; kinds[kind].compare_exchange_strong (expected, said))
                write (kind);

    // A refused init leaves initialised false, so a later init on the main thread can still
    // succeed.
    if (!isMainThread() && broke (Entry::init, offMainThread))
        return false;

    initialised = true;
    return true;
}

bool ClapMisuse::allows (Entry entry, bool active, bool processing) noexcept
{
    // The entry's index selects its rule.
    const auto& rule = rules[(std::size_t) entry];

    // A rule kept, or one only noted, lets the call through.
    const auto passes = [&] (std::uint8_t ruleBit, bool kept, Broken broken)
    { return kept || (rule.needs & ruleBit) == 0 || !broke (entry, broken); };

    // The checks are joined with &&, so after the first refusal the remaining rules are neither
    // tested nor logged.
    if (!passes (needsInit, initialised.load(), beforeInit))
        return false;

    const auto [threadKept, wrongThread] = [&]() -> std::pair<bool, Broken>
    {
        switch (rule.thread)
        {
            case Thread::main:
                return {isMainThread(), offMainThread};
            case Thread::audio:
                return {isAudioThread(), offAudioThread};
            case Thread::mainOrAudio:
                return {isMainThread() || isAudioThread(), offBothThreads};
            case Thread::audioIfActive:
                return active ? std::pair{isAudioThread(), offAudioThread} : std::pair{isMainThread(), offMainThread};
            case Thread::any:
                break;
        }
        // Thread::any always keeps its rule, so the broken value paired with it is never used.
        return {true, offMainThread};
    }();

    return (threadKept || !broke (entry, wrongThread)) && passes (needsActive, active, whileInactive) &&
           passes (needsInactive, !active, whileActive) && passes (needsProcessing, processing, whileNotProcessing) &&
           passes (needsStopped, !processing, whileProcessing);
}

bool ClapMisuse::isMainThread() const noexcept
{
    const auto* check = threadCheck.load();
    // With no thread check, every thread counts as the main thread.
    return check == nullptr || check->is_main_thread (host);
}

bool ClapMisuse::isAudioThread() const noexcept
{
    const auto* check = threadCheck.load();
    return check == nullptr || check->is_audio_thread (host);
}

bool ClapMisuse::broke (Entry entry, Broken broken) noexcept
{
    static_assert (std::size (brokenTexts) == numBroken && std::size (brokenRules) == numBroken);
    // Kinds are laid out entry by entry: with numBroken 9 (the static_assert ties it to the nine
    // texts), entry 3 with broken 2 is kind 29.
    const auto kind = (std::size_t) entry * numBroken + broken;

    // Only the first sighting of a kind moves it from unseen to pending and fires the assert; if
    // there is no log yet, the kind stays pending until allowsInit writes it.
    if (std::uint8_t expected = unseen; kinds[kind].compare_exchange_strong (expected, pending))
    {
        jassertfalse; // the host broke one of CLAP's rules: the host's log says which

        if (expected = pending; hostLog.load() != nullptr && kinds[kind].compare_exchange_strong (expected, said))
            write (kind);
    }

    // True means refuse. The bit brokenRules maps the breach to must be absent from the rule's
    // noted mask; `again` maps to 0, so it is never let through.
    return (rules[(std::size_t) entry].noted & brokenRules[broken]) == 0;
}

void ClapMisuse::write (std::size_t kind) const noexcept
{
    // The kind is decoded back into its rule and its breach, the inverse of the index computed in
    // broke.
    const auto& rule = rules[kind / numBroken];
    const auto broken = kind % numBroken;
    const auto noted = (rule.noted & brokenRules[broken]) != 0;

    // Put together in place: this may run on the audio thread.
    char text[512];
    // append stops one byte short of the buffer, so text longer than 511 characters is cut off and
    // there is still room for the terminator.
    std::size_t used = 0;
    const auto append = [&] (const char* piece)
    {
        while (*piece != '\0' && used + 1 < sizeof (text))
            text[used++] = *piece++;
    };

    append ("Nebrisk Tessit: the host called ");
    append (rule.name);
    append (" ");
    append (brokenTexts[broken]);
    append (", against its rule ");
    append (rule.documented);
    append (noted ? "; the call went ahead" : "; the call was refused");
    text[used] = '\0';

    // No log means nothing is written; this is reached both from broke and from the flush in
    // allowsInit.
    if (const auto* log = hostLog.load())
        log->log (host, CLAP_LOG_HOST_MISBEHAVING, text);
}
} // namespace nebrisk::clap
