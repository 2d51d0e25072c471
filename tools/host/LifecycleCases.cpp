/*
 * Battery cases about an instance's life and shape: creating and destroying instances, the
 * identity and programs it reports, opening its editor (also while an audio thread runs), the
 * editor's size under user and host scale, and the bus layouts it accepts. Each case records
 * failed expectations in a Check and returns check.done, whose text becomes the result's detail.
 * Most cases work on a Rig that owns one processor, prepares it and feeds it noise blocks,
 * collecting sample faults in a SampleFaults. Cases given ownPlugin add our plug-in's own
 * promises; editorHostScale and buses put back the environment variable and the layout they
 * change.
 */
#include "BatteryCases.h"
#include "BatteryRig.h"

#include <cmath>
#include <cstdlib>

namespace nebrisk::host
{
// Creates ten bare instances first, then ten Rigs that each run four 512-sample blocks at 48 kHz.
// One SampleFaults gathers the faults of all warm runs, so a single report covers all ten. An
// instance that fails to appear ends the case at once.
CaseResult openAndClose (PluginAccess& access, juce::int64 seed)
{
    Check check ("open and close, cold and warm, 10 times each");

    // The unique_ptr from create() dies at the end of the expression, so each cold instance is
    // opened and closed without ever being prepared.
    for (int i = 0; i < 10; ++i)
        if (!check.expect (access.create() != nullptr, "cold instance " + juce::String (i) + " not created"))
            return check.done();

    SampleFaults faults;

    for (int i = 0; i < 10; ++i)
    {
        // seed + i gives each warm instance its own noise.
        Rig rig (access, seed + i);

        if (!check.expect (rig.ok(), "warm instance " + juce::String (i) + " not created"))
            return check.done();

        rig.prepare (48000.0, 512);
        rig.processNoiseBlocks (4, 512, 0.5f, faults);
    }

    check.faultsFree (faults, "warm runs");
    return check.done ("20 instances");
}

CaseResult pluginInfo (Check& check, Rig& rig)
{
    auto& p = *rig.processor;
    rig.prepare (48000.0, 512);

    check.expect (p.getName() == "Nebrisk Tessit", "name is \"" + p.getName() + "\"");
    check.expect (!p.acceptsMidi(), "accepts MIDI");
    check.expect (!p.producesMidi(), "produces MIDI");
    check.expect (p.getTailLengthSeconds() == 0.0, "tail " + juce::String (p.getTailLengthSeconds()) + " s");
    check.expect (p.getLatencySamples() == 0, "latency " + juce::String (p.getLatencySamples()));
    check.expect (p.hasEditor(), "no editor");
    check.expect (p.getBusCount (true) == 1 && p.getBusCount (false) == 1,
                  juce::String (p.getBusCount (true)) + " input and " + juce::String (p.getBusCount (false)) +
                      " output buses");
    check.expect (p.getMainBusNumInputChannels() == 2 && p.getMainBusNumOutputChannels() == 2,
                  "default layout " + juce::String (p.getMainBusNumInputChannels()) + " in, " +
                      juce::String (p.getMainBusNumOutputChannels()) + " out");

    // In index order: the comparison below is element by element, so order matters except for LV2.
    const juce::StringArray expectedNames{"Drive",       "Mix",           "Output",
                                          "Mode",        "Filter Cutoff", "Filter Resonance",
                                          "Filter Type", "Glitch On",     "Glitch Chaos"};
    juce::StringArray names;

    for (auto* param : rig.parameters())
        names.add (param->getName (64));

    // LV2 has no parameter index: JUCE's LV2 host lists the parameters by URI.
    auto expected = expectedNames;

    if (rig.access.formatName() == "LV2")
    {
        // Both sides are sorted the same way, so for LV2 only the set of names has to match.
        expected.sort (false);
        names.sort (false);
    }

    check.expect (names == expected, "parameters: " + names.joinIntoString (", "));

    for (auto* param : rig.parameters())
        check.expect (param->isAutomatable(), param->getName (64) + " not automatable");

    // One program, "Default": JUCE's VST3 wrapper publishes a program list only for two programs
    // or more, and the LV2 bundle lists the one program as no preset, so hosted, both show none.
    check.expect (p.getNumPrograms() == (rig.access.formatName() == "linked" ? 1 : 0),
                  juce::String (p.getNumPrograms()) + " programs");
    // Only the linked processor is expected to list a program, so only there is its name checked.
    if (p.getNumPrograms() == 1)
        check.expect (p.getProgramName (0) == "Default", "program name \"" + p.getProgramName (0) + "\"");

    return check.done (p.getName() + ", " + juce::String (names.size()) + " parameters, stereo, no MIDI");
}

// Snapshots the state, then selects each listed program in turn; each must become current and have
// a name that is not blank. With at most one program the state must stay byte for byte as it was.
CaseResult programs (Check& check, Rig& rig)
{
    auto& p = *rig.processor;
    const auto before = rig.access.getPluginState (p);
    const auto count = p.getNumPrograms();
    juce::StringArray names;

    check.expect (count >= 0, juce::String (count) + " programs");

    for (int i = 0; i < count; ++i)
    {
        const auto name = p.getProgramName (i);
        check.expect (name.trim().isNotEmpty(), "program " + juce::String (i) + " has no name");
        names.add ("\"" + name + "\"");

        p.setCurrentProgram (i);
        check.expect (p.getCurrentProgram() == i, "selecting program " + juce::String (i) + " leaves program " +
                                                      juce::String (p.getCurrentProgram()) + " current");
    }

    // With at most one program there is nothing to change to: selecting it keeps the state.
    if (count <= 1)
    {
        // Also runs when no program is listed: selecting program 0 must then still report 0 and
        // change nothing.
        p.setCurrentProgram (0);
        check.expect (p.getCurrentProgram() == 0, "current program " + juce::String (p.getCurrentProgram()));
        check.expect (rig.access.getPluginState (p) == before, "selecting the program changed the state");
    }

    return check.done (count == 0 ? juce::String ("no program listed")
                                  : juce::String (count) + " named: " + names.joinIntoString (", "));
}

// Opens ten editor windows one after another, then one more while an AudioThread processes
// 256-sample blocks. The lambda takes the first size it sees as the reference for every later
// opening, including the one under audio.
CaseResult editorOpenClose (Check& check, Rig& rig)
{
    // Each time of some size, and of the size it first opened at: nothing of an editor closed
    // may change the next one.
    std::optional<juce::Rectangle<int>> first;
    auto opened = [&] (const ScopedEditorWindow& window, const juce::String& when)
    {
        if (!check.expect (window.ok(), "no editor " + when))
            return;

        const auto size = window.get()->getLocalBounds();
        const auto text = juce::String (size.getWidth()) + " x " + juce::String (size.getHeight());
        check.expect (!size.isEmpty(), "the editor " + when + " is " + text);

        // Only a window that opened sets the reference, so a failed first opening does not leave
        // an empty size as the reference.
        if (!first)
            first = size;

        check.expect (size == *first, "the editor " + when + " is " + text + ", first " +
                                          juce::String (first->getWidth()) + " x " + juce::String (first->getHeight()));
    };

    constexpr int openings = 10;

    for (int i = 0; i < openings; ++i)
    {
        ScopedEditorWindow window (*rig.processor);
        pumpMessages (100);
        opened (window, "on opening " + juce::String (i + 1));
    }

    // Prepared at the block size the AudioThread is given, 256.
    rig.prepare (48000.0, 256);
    AudioThread audio (rig, 256);
    audio.startThread();

    {
        ScopedEditorWindow window (*rig.processor);
        pumpMessages (600);
        opened (window, "while audio runs");
    }

    // Waits up to 10000 ms for the thread to stop before its counters are read.
    audio.stopThread (10000);
    // blocks is read atomically because the audio thread wrote it.
    check.expect (audio.blocks.load() > 0, "the audio thread processed no block");
    check.faultsFree (audio.faults, "audio during the editor");
    return check.done (juce::String (openings) + " openings, then " + juce::String (audio.blocks.load()) +
                       " blocks ran under the editor");
}

namespace
{
// Replaces any existing value on both platforms (setenv's last argument 1 asks for overwrite).
void setEnvironmentVariable (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}
} // namespace

// The temporary file's path serves as a private config folder. It is created only when the 150 %
// settings file is written, so the first round finds no settings and opens at 100 %. For each user
// scale a fresh editor goes through host scales 1, 1.5, 2 and back to 1, and each size must be
// within one pixel of base × user scale × host scale.
CaseResult editorHostScale (Check& check, Rig& rig, bool ownPlugin)
{
    // The plug-in reads the user's scale from $XDG_CONFIG_HOME: a folder of the case's own holds
    // first no choice (100 %), then 150 %.
    const juce::TemporaryFile configHome;
    // Saved so the caller's value is set back before returning.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setEnvironmentVariable ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName());

    juce::StringArray sizes;
    // Only our plug-in reads the settings file, so a foreign plug-in is run at 100 % alone.
    const auto userScales = ownPlugin ? std::vector<float>{1.0f, 1.5f} : std::vector<float>{1.0f};
    // Ours opens at 820 x 700 at 100 %; another plug-in at whatever size it opens at first.
    std::optional<juce::Rectangle<float>> base;

    if (ownPlugin)
        base = juce::Rectangle<float> (820.0f, 700.0f);

    for (auto userScale : userScales)
    {
        // Written before the window opens, so the new editor reads 150 % when it starts.
        if (userScale != 1.0f)
        {
            const auto file = configHome.getFile().getChildFile ("nebrisk-tessit/editor.settings");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                                  "name=\"scalePercent\" val=\"150\"/>\n</PROPERTIES>\n");
        }

        ScopedEditorWindow window (*rig.processor);
        // break skips the remaining scales, but the environment variable and folder are still
        // restored below.
        if (!check.expect (window.ok(), "no editor"))
            break;
        auto& editor = *window.get();
        pumpMessages (300);

        // For a foreign plug-in the first opening, at host scale 1, fixes the base for every later
        // size.
        if (!base)
            base = juce::Rectangle<float> ((float) editor.getWidth(), (float) editor.getHeight());

        // Ends at 1 again to check that the editor shrinks back, not only grows.
        for (auto hostScale : {1.0f, 1.5f, 2.0f, 1.0f})
        {
            editor.setScaleFactor (hostScale);
            pumpMessages (300);
            // Our plug-in at 150 % and host scale 2: 820 × 700 × 1.5 × 2 gives 2460 × 2100.
            const auto expected = *base * userScale * hostScale;
            const auto size = juce::String (editor.getWidth()) + " x " + juce::String (editor.getHeight());
            check.expect (std::abs ((float) editor.getWidth() - expected.getWidth()) <= 1.0f &&
                              std::abs ((float) editor.getHeight() - expected.getHeight()) <= 1.0f,
                          "at " + juce::String (userScale * 100.0f) + " % and host scale " + juce::String (hostScale) +
                              " the editor is " + size + ", expected " +
                              expected.toNearestInt().getBottomRight().toString().replace (", ", " x "));
            sizes.add (size);
        }
    }

    setEnvironmentVariable ("XDG_CONFIG_HOME", previous);
    configHome.getFile().deleteRecursively();
    return check.done ("host scale 1, 1.5, 2, 1" + juce::String (ownPlugin ? " at 100 % and at 150 %" : "") + ": " +
                       sizes.joinIntoString (", "));
}

// Runs the default layout, then offers ten layouts in turn. A refusal must leave the layout as it
// was; an acceptance must set exactly that layout and run clean at the larger of its input and
// output channel counts. Ends by restoring and running the default layout.
CaseResult buses (Check& check, Rig& rig, bool ownPlugin)
{
    using Set = juce::AudioChannelSet;
    auto& p = *rig.processor;
    const auto defaultLayout = p.getBusesLayout();
    auto layoutOf = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    SampleFaults faults;
    rig.prepare (48000.0, 512);
    rig.processNoiseBlocks (10, 512, 0.5f, faults);
    // Resources are released before any layout change and after each accepted one, so layouts are
    // changed only while the processor is not prepared.
    rig.processor->releaseResources();

    // What hosts offer an effect: the usual channel sets, alike and mixed, and a missing side.
    const std::vector<std::pair<const char*, juce::AudioProcessor::BusesLayout>> offered{
        {"stereo", layoutOf (Set::stereo(), Set::stereo())},
        {"mono", layoutOf (Set::mono(), Set::mono())},
        {"mono in, stereo out", layoutOf (Set::mono(), Set::stereo())},
        {"stereo in, mono out", layoutOf (Set::stereo(), Set::mono())},
        {"no input, stereo out", layoutOf (Set::disabled(), Set::stereo())},
        {"stereo in, no output", layoutOf (Set::stereo(), Set::disabled())},
        {"LCR", layoutOf (Set::createLCR(), Set::createLCR())},
        {"quadraphonic", layoutOf (Set::quadraphonic(), Set::quadraphonic())},
        {"5.1", layoutOf (Set::create5point1(), Set::create5point1())},
        {"7.1", layoutOf (Set::create7point1(), Set::create7point1())},
    };

    juce::StringArray accepted;

    for (const auto& [name, layout] : offered)
    {
        const auto before = p.getBusesLayout();

        if (!p.setBusesLayout (layout))
        {
            check.expect (p.getBusesLayout() == before, juce::String (name) + ": the refusal changed the layout");
            continue;
        }

        accepted.add (name);
        check.expect (p.getBusesLayout() == layout, juce::String (name) + ": accepted, but another layout is set");
        rig.prepare (48000.0, 512);
        // "mono in, stereo out" gives 2; "stereo in, no output" also gives 2, since a disabled
        // side counts 0 channels.
        const auto channels = std::max (layout.getMainInputChannels(), layout.getMainOutputChannels());
        check.expect (rig.numChannels == channels, juce::String (name) + " runs " + juce::String (rig.numChannels) +
                                                       " channels, not " + juce::String (channels));
        SampleFaults layoutFaults;
        rig.processNoiseBlocks (10, 512, 0.5f, layoutFaults);
        check.faultsFree (layoutFaults, juce::String (name) + " output");
        rig.processor->releaseResources();
    }

    if (ownPlugin)
    {
        // In the order offered; mono only where the format's ports let a host offer it.
        const auto expected =
            rig.access.offersMono() ? juce::StringArray{"stereo", "mono"} : juce::StringArray{"stereo"};
        check.expect (accepted == expected,
                      "accepts " + accepted.joinIntoString (", ") + "; expected " + expected.joinIntoString (", "));
    }

    check.expect (p.setBusesLayout (defaultLayout), "the default layout refused");
    check.expect (p.getBusesLayout() == defaultLayout, "the default layout not restored");
    rig.prepare (48000.0, 512);
    const auto defaultChannels = rig.numChannels;
    // Adds to the same faults as the first default run, so one report covers the default layout
    // before and after.
    rig.processNoiseBlocks (10, 512, 0.5f, faults);

    check.faultsFree (faults, "output in the default layout");
    // Refusals are offered minus accepted: 10 offered and 2 accepted gives 8.
    return check.done (accepted.joinIntoString (" and ") + " ran, " +
                       juce::String ((int) offered.size() - accepted.size()) + " layouts refused, default (" +
                       juce::String (defaultChannels) + " channels) restored" +
                       (rig.access.offersMono() ? "" : "; mono not offered (the format's ports are fixed stereo)"));
}
} // namespace nebrisk::host
