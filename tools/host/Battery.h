#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/** The validation battery: every case a host really puts a plug-in through, written against
    juce::AudioProcessor so that it runs on a bundle loaded through JUCE's hosting and on the
    directly linked processor alike. */
namespace nebrisk::host
{
constexpr int patternRows = 5;
constexpr int patternSteps = 16;

/** The glitch pattern as the saved state carries it: row = effect, column = step. */
using Pattern = std::array<std::array<int, patternSteps>, patternRows>;

/** Plain parameter values by ID and, optionally, a pattern; applied through the saved state,
    which is the only way a host can place a pattern. */
struct Settings
{
    std::map<juce::String, float> params;
    std::optional<Pattern> pattern;
};

/** A pattern with one block covering all 16 steps on each of the given rows. */
Pattern wholeRowPattern (std::initializer_list<int> rows);

/** How the battery reaches the plug-in beyond the juce::AudioProcessor interface. */
class PluginAccess
{
public:
    virtual ~PluginAccess() = default;

    /** "VST3", "LV2" or "linked". */
    virtual juce::String formatName() const = 0;

    /** A new instance; null when it cannot be made. */
    virtual std::unique_ptr<juce::AudioProcessor> create() = 0;

    /** The plug-in's own state block (XML in JUCE's envelope), unwrapped from the format's. */
    virtual juce::MemoryBlock getPluginState (juce::AudioProcessor&) = 0;

    /** Wraps the plug-in's own state block in the format's envelope and restores it. */
    virtual void setPluginState (juce::AudioProcessor&, const juce::MemoryBlock&) = 0;

    /** False where the format declares fixed stereo ports (LV2), so mono cannot be offered. */
    virtual bool offersMono() const { return true; }
};

/** Called around every processBlock of the battery, on the thread that makes the call; the
    real-time safety test counts what happens in between. */
struct AudioCallbackHooks
{
    void (*enter)() = nullptr;
    void (*exit)() = nullptr;
};

extern AudioCallbackHooks audioCallbackHooks;

/** processBlock with the hooks around it. */
void runBlock (juce::AudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&);

/** processBlockBypassed with the hooks around it: what a host calls while its own bypass is on. */
void runBypassedBlock (juce::AudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&);

/** Applies parameter values and the pattern by editing the plug-in's own state block. */
bool applySettings (PluginAccess&, juce::AudioProcessor&, const Settings&);

/** What a case reports: pass or fail, and one line of detail. */
struct CaseResult
{
    juce::String name;
    bool passed = true;
    /** Not run on this format, for the reason in the detail; counted neither way. */
    bool skipped = false;
    juce::String detail;
};

struct BatteryOptions
{
    juce::int64 seed = 1;
    /** Runs the directly linked processor on the identical-output probe and writes its samples
        to the given file; empty when the comparison is not available. */
    std::function<bool (const juce::File&)> renderReference;
    /** Skips the cases that need a display and a message loop (the editor cases). */
    bool withEditor = true;
    /** The editor under a host's scale factors. Off in sanitizer builds: JUCE 7.0.5's
        XEmbedComponent, on this program's side, then handles an X event for an embedding it has
        already freed (a use after free AddressSanitizer stops at). */
    bool withEditorScale = true;
    /** Only the cases that run audio: the ones the real-time safety test counts. */
    bool audioOnly = false;
    /** Only the cases whose name contains this text (all when empty). */
    juce::String onlyCases;
    /** The plug-in is Nebrisk Tessit: the cases that every plug-in must pass also check its own
        promises (the editor's 820 x 700 and the user's SCALE:// choice, exactly stereo and mono
        accepted). Off for another plug-in, such as the planted one the battery is proven on. */
    bool ownPlugin = true;
    /** Prints each case's line as soon as it finishes. */
    std::function<void (const CaseResult&)> onResult;
    /** Called before the first case and after each: what the audio thread did inside
        processBlock since the last call that it must never do, empty when nothing. A case
        with an answer fails with it. */
    std::function<juce::String()> takeAudioThreadFaults;
};

/** Runs every case (or the ones options.onlyCases names) and returns the results in order. */
std::vector<CaseResult> runBattery (PluginAccess&, const BatteryOptions&);

/** The identical-output probe: fixed input, parameters, a TAPE STOP and REVERSE pattern (which
    draw no random numbers) and a playing transport; the interleaved stereo output. */
std::vector<float> renderProbe (PluginAccess&, juce::String& error);

/** Counts of samples a host must never receive. */
struct SampleFaults
{
    int nans = 0, infs = 0, subnormals = 0;

    bool any() const noexcept { return nans + infs + subnormals > 0; }
    juce::String describe() const;
    void add (const juce::AudioBuffer<float>&, int numChannels);
};
} // namespace nebrisk::host
