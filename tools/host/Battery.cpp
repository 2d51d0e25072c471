/*
 * Runs the plug-in validation battery: runBattery collects named cases as closures over the
 * PluginAccess and seed, keeps those whose name matches options.onlyCases, runs them in order and
 * folds any audio-thread faults from options.takeAudioThreadFaults into each result. Every
 * processBlock the battery issues goes through runBlock or runBypassedBlock, which bracket the
 * call with the global audioCallbackHooks so a real-time check can count what happens inside.
 * applySettings places parameters and a glitch pattern by rewriting the plug-in's own XML state
 * block, and renderProbe uses it to render a fixed, seeded stereo signal. SampleFaults tallies
 * NaN, infinite and subnormal samples.
 */
#include "Battery.h"

#include "BatteryCases.h"
#include "BatteryRig.h"

#include "params/ParameterIds.h"
#include "params/ParameterTable.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace nebrisk::host
{
// Both pointers start null, so runHooked calls nothing until a test sets them.
AudioCallbackHooks audioCallbackHooks;

namespace
{
template <typename Process>
void runHooked (Process&& process)
{
    // Each hook is checked on its own, so setting only enter or only exit is allowed; the process
    // runs between them on the calling thread.
    if (audioCallbackHooks.enter != nullptr)
        audioCallbackHooks.enter();

    process();

    if (audioCallbackHooks.exit != nullptr)
        audioCallbackHooks.exit();
}
} // namespace

void runBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runHooked ([&] { processor.processBlock (buffer, midi); });
}

void runBypassedBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runHooked ([&] { processor.processBlockBypassed (buffer, midi); });
}

// Row indices must lie in 0..patternRows-1. For example, wholeRowPattern ({1, 3}) sets
// pattern[1][0] and pattern[3][0] to 16 and leaves every other cell zero.
Pattern wholeRowPattern (std::initializer_list<int> rows)
{
    Pattern pattern{};

    for (auto row : rows)
        pattern[(size_t) row][0] = patternSteps;

    return pattern;
}

//==============================================================================
juce::String SampleFaults::describe() const
{
    // Counts of 2, 0 and 5 give "2 NaN, 0 infinite, 5 subnormal".
    return juce::String (nans) + " NaN, " + juce::String (infs) + " infinite, " + juce::String (subnormals) +
           " subnormal";
}

void SampleFaults::add (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    // Only the first numChannels channels are read, capped at what the buffer has; counts
    // accumulate across calls, so one SampleFaults can total many blocks.
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // fpclassify puts each sample in exactly one class, so a sample adds to at most one
            // counter; zeros and normal values add to none.
            const auto kind = std::fpclassify (data[i]);
            nans += kind == FP_NAN ? 1 : 0;
            infs += kind == FP_INFINITE ? 1 : 0;
            subnormals += kind == FP_SUBNORMAL ? 1 : 0;
        }
    }
}

//==============================================================================
bool applySettings (PluginAccess& access, juce::AudioProcessor& processor, const Settings& settings)
{
    const auto block = access.getPluginState (processor);
    // Returns false before touching the processor when the unwrapped block is not XML in JUCE's
    // binary envelope.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return false;

    for (const auto& [id, value] : settings.params)
    {
        // Each parameter is found as a child whose id attribute matches; an unknown ID returns
        // false before anything is written back, so a partial edit never reaches the plug-in.
        auto* param = xml->getChildByAttribute ("id", id);

        if (param == nullptr)
            return false;

        param->setAttribute ("value", value);
    }

    if (settings.pattern.has_value())
    {
        auto* grid = xml->getChildByName ("GlitchGrid");

        // A state without a grid gets one; every row is then rewritten as attributes row0 to row4.
        if (grid == nullptr)
            grid = xml->createNewChildElement ("GlitchGrid");

        for (int row = 0; row < patternRows; ++row)
            grid->setAttribute ("row" + juce::String (row), rowText ((*settings.pattern)[(size_t) row]));
    }

    juce::MemoryBlock edited;
    // The edited XML is re-encoded in JUCE's envelope, and setPluginState wraps it in the format's
    // envelope and restores it.
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    access.setPluginState (processor, edited);
    return true;
}

std::vector<float> renderProbe (PluginAccess& access, juce::String& error)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    // 240 blocks of 480 frames at 48 kHz is 115200 frames (2.4 s), so output holds 2 * 480 * 240 =
    // 230400 interleaved floats, reserved up front.
    constexpr int numBlocks = 240;

    auto processor = access.create();

    if (processor == nullptr)
    {
        error = "no instance";
        return {};
    }

    Settings settings;
    settings.params = {{params::drive, 70.0f},     {params::mode, 1.0f},        {params::filterCutoff, 5000.0f},
                       {params::filterReso, 2.0f}, {params::mix, 80.0f},        {params::output, -3.0f},
                       {params::glitchOn, 1.0f},   {params::glitchChaos, 30.0f}};
    Pattern pattern{};
    pattern[1][0] = 4; // TAPE STOP
    pattern[1][8] = 2;
    pattern[3][4] = 3; // REVERSE
    pattern[3][12] = 4;
    settings.pattern = pattern;

    if (!applySettings (access, *processor, settings))
    {
        error = "the probe's settings could not be applied";
        return {};
    }

    BatteryPlayHead playHead;
    playHead.play (140.0, 0.0);
    // The play head is attached before prepareToPlay and detached only after releaseResources, so
    // every block sees a playing transport.
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (rate, blockSize);
    processor->setRateAndBufferSizeDetails (rate, blockSize);

    // The fixed seed makes the noise identical on every run, so two renders can be compared sample
    // by sample.
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    output.reserve ((size_t) (2 * blockSize * numBlocks));
    int64_t frame = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++frame)
        {
            // A 220 Hz sine at amplitude 0.4, inverted on the right channel, plus independent
            // noise within ±0.1 per channel; frame keeps counting across blocks, so the sine stays
            // continuous at block boundaries.
            const auto tone =
                0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) frame / rate);
            buffer.setSample (0, i, tone + 0.1f * (2.0f * random.nextFloat() - 1.0f));
            buffer.setSample (1, i, -tone + 0.1f * (2.0f * random.nextFloat() - 1.0f));
        }

        runBlock (*processor, buffer, midi);
        // Clearing keeps any MIDI the processor wrote from feeding the next block.
        midi.clear();
        playHead.advance (blockSize, rate);

        for (int i = 0; i < blockSize; ++i)
        {
            // processBlock works in place, so the output is read back from the input buffer, left
            // then right for each frame.
            output.push_back (buffer.getSample (0, i));
            output.push_back (buffer.getSample (1, i));
        }
    }

    processor->releaseResources();
    processor->setPlayHead (nullptr);
    return output;
}

std::vector<CaseResult> runBattery (PluginAccess& access, const BatteryOptions& options)
{
    // Each case by its name, run only when the options select it.
    struct Case
    {
        juce::String name;
        std::function<CaseResult()> run;
    };

    std::vector<Case> cases;
    const auto seed = options.seed;
    const auto withUi = !options.audioOnly;
    // on wraps a case body in onNewInstance, copying the name, seed and extra arguments and
    // holding access by reference; own takes a ready closure for cases that manage their instances
    // themselves. Nothing runs until the loop below.
    auto on = [&] (const juce::String& name, auto body, auto... args) {
        cases.push_back ({name, [=, &access] { return onNewInstance (name, access, seed, body, args...); }});
    };
    auto own = [&] (const juce::String& name, std::function<CaseResult()> run) {
        cases.push_back ({name, std::move (run)});
    };

    if (withUi)
    {
        own ("open and close, cold and warm, 10 times each", [&] { return openAndClose (access, seed); });
        on ("plug-in info", pluginInfo);
        on ("programs: each named and selectable", programs);

        if (options.withEditor)
        {
            on ("editor opened and closed ten times, then opened while audio runs", editorOpenClose);

            if (options.withEditorScale)
                on ("editor under host scale factors", editorHostScale, options.ownPlugin);
        }
    }

    for (auto rate : mainRates)
        on ("audio at " + juce::String ((int) rate) + " Hz", audioAtRate, rate, false);

    on ("audio at 384000 Hz (quick pass)", audioAtRate, 384000.0, true);
    on ("zero-length blocks", zeroLengthBlocks);
    on ("odd block sizes", oddBlockSizes);
    own ("a block twice the prepared size", [&] { return oversizedBlock (access, seed); });
    on ("sample-rate and block-size changes without releaseResources", rateChangeWithoutRelease);

    for (int mode = 0; mode < 4; ++mode)
        on ("60 s of silence after loud noise, " + params::choiceLabels (*params::find (params::mode))[mode] +
                ", every glitch row",
            silenceAfterNoise, mode);

    const auto inf = std::numeric_limits<float>::infinity();

    // Each poison is copied into its closure, since the initializer list's elements end with the
    // loop.
    for (const auto& poison : {Poison{"a block of NaN", std::numeric_limits<float>::quiet_NaN(), true},
                               Poison{"a block of +infinity", inf, true}, Poison{"a block of -infinity", -inf, true},
                               Poison{"one NaN sample", std::numeric_limits<float>::quiet_NaN(), false},
                               Poison{"one sample of 3e38", 3.0e38f, false}})
        own (juce::String ("finite again one block after ") + poison.name,
             [&access, seed, poison] { return recoveryFromPoison (access, seed, poison); });

    own ("parameters set to NaN, infinities, huge and negative values, then back",
         [&] { return hostileParameterValues (access, seed); });
    on ("input at the float limit with each glitch row, dry, half and wet", hugeInputEveryRow);

    on ("automation: sub-blocks of random lengths with random parameter changes", automationSubBlocks);
    on ("parameter thread safety: message thread and audio thread setting at once", parameterThreadSafety, seed);
    on ("host tempo and transport jumps", transportJumps);
    on ("bypass: the input passes unchanged, then processing resumes", bypass);

    if (withUi)
    {
        on ("state: get, randomise, set, every parameter back within its step", stateRoundTrip);
        on ("state: a second round trip is byte-identical", stateByteIdentical);
        on ("state: saved and restored in random order while audio runs", stateInRandomOrder, seed);

        if (options.withEditor)
            on ("state set from a background thread while the editor is open and audio runs",
                stateFromBackgroundThread);
    }

    on ("buses: each layout offered runs or is refused cleanly, default restored", buses, options.ownPlugin);

    if (withUi)
        own ("output bit-identical to the directly linked processor",
             [&] { return identicalOutput (access, options); });

    std::vector<CaseResult> results;

    if (options.takeAudioThreadFaults)
        options.takeAudioThreadFaults();

    for (const auto& c : cases)
    {
        // A case-sensitive substring match: "state" selects every case whose name contains it.
        if (options.onlyCases.isNotEmpty() && !c.name.contains (options.onlyCases))
            continue;

        auto result = c.run();
        // The name is set here, overriding whatever the case returned.
        result.name = c.name;

        if (options.takeAudioThreadFaults)
        {
            if (const auto faults = options.takeAudioThreadFaults(); faults.isNotEmpty())
            {
                // A fault turns a pass or a skip into a failure, with the faults first in the
                // detail and the case's own detail after "; ".
                result.passed = false;
                result.skipped = false;
                result.detail = "audio thread: " + faults + (result.detail.isEmpty() ? "" : "; " + result.detail);
            }
        }

        // Called before the result is stored, so each line can be printed as soon as its case
        // ends.
        if (options.onResult)
            options.onResult (result);

        results.push_back (std::move (result));
    }

    return results;
}
} // namespace nebrisk::host
