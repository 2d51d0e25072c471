#include "BatteryCases.h"
#include "BatteryRig.h"

#include <cmath>
#include <cstdlib>

namespace nebrisk::host
{
CaseResult openAndClose (PluginAccess& access, juce::int64 seed)
{
    Check check ("open and close, cold and warm, 10 times each");

    for (int i = 0; i < 10; ++i)
        if (!check.expect (access.create() != nullptr, "cold instance " + juce::String (i) + " not created"))
            return check.done();

    SampleFaults faults;

    for (int i = 0; i < 10; ++i)
    {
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
        expected.sort (false);
        names.sort (false);
    }

    check.expect (names == expected, "parameters: " + names.joinIntoString (", "));

    for (auto* param : rig.parameters())
        check.expect (param->isAutomatable(), param->getName (64) + " not automatable");

    return check.done (p.getName() + ", " + juce::String (names.size()) + " parameters, stereo, no MIDI");
}

CaseResult programs (Check& check, Rig& rig)
{
    auto& p = *rig.processor;
    const auto before = rig.access.getPluginState (p);

    // JUCE's VST3 wrapper publishes a program list only for two programs or more, and the LV2
    // bundle lists the one program as no preset: hosted, both show none.
    check.expect (p.getNumPrograms() == (rig.access.formatName() == "linked" ? 1 : 0),
                  juce::String (p.getNumPrograms()) + " programs");
    check.expect (p.getCurrentProgram() == 0, "current program " + juce::String (p.getCurrentProgram()));
    if (p.getNumPrograms() == 1)
        check.expect (p.getProgramName (0) == "Default", "program name \"" + p.getProgramName (0) + "\"");

    p.setCurrentProgram (0);
    check.expect (p.getCurrentProgram() == 0, "program changed");
    check.expect (rig.access.getPluginState (p) == before, "selecting the program changed the state");
    return check.done (p.getNumPrograms() == 1 ? "1 program, \"Default\"" : "no program listed");
}

CaseResult editorOpenClose (Check& check, Rig& rig)
{
    for (int i = 0; i < 2; ++i)
    {
        ScopedEditorWindow window (*rig.processor);
        check.expect (window.ok(), "no editor on opening " + juce::String (i + 1));
        pumpMessages (300);
    }

    rig.prepare (48000.0, 256);
    AudioThread audio (rig, 256);
    audio.startThread();

    {
        ScopedEditorWindow window (*rig.processor);
        check.expect (window.ok(), "no editor while audio runs");
        pumpMessages (600);
    }

    audio.stopThread (10000);
    check.expect (audio.blocks.load() > 0, "the audio thread processed no block");
    check.faultsFree (audio.faults, "audio during the editor");
    return check.done (juce::String (audio.blocks.load()) + " blocks ran under the editor");
}

namespace
{
void setEnvironmentVariable (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}
} // namespace

CaseResult editorHostScale (Check& check, Rig& rig)
{
    // The plug-in reads the user's scale from $XDG_CONFIG_HOME: a folder of the case's own holds
    // first no choice (100 %), then 150 %.
    const juce::TemporaryFile configHome;
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setEnvironmentVariable ("XDG_CONFIG_HOME", configHome.getFile().getFullPathName());

    juce::StringArray sizes;
    for (auto userScale : {1.0f, 1.5f})
    {
        if (userScale != 1.0f)
        {
            const auto file = configHome.getFile().getChildFile ("nebrisk-tessit/editor.settings");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                                  "name=\"scalePercent\" val=\"150\"/>\n</PROPERTIES>\n");
        }

        ScopedEditorWindow window (*rig.processor);
        if (!check.expect (window.ok(), "no editor"))
            break;
        auto& editor = *window.get();
        pumpMessages (300);

        for (auto hostScale : {1.0f, 1.5f, 2.0f, 1.0f})
        {
            editor.setScaleFactor (hostScale);
            pumpMessages (300);
            const auto expected = juce::Rectangle<float> (820.0f, 700.0f) * userScale * hostScale;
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
    return check.done ("host scale 1, 1.5, 2, 1 at 100 % and at 150 %: " + sizes.joinIntoString (", "));
}

CaseResult buses (Check& check, Rig& rig)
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

    rig.processor->releaseResources();
    juce::String monoNote;

    if (rig.access.offersMono())
    {
        if (check.expect (p.setBusesLayout (layoutOf (Set::mono(), Set::mono())), "mono to mono refused"))
        {
            rig.prepare (48000.0, 512);
            check.expect (rig.numChannels == 1, "mono layout runs " + juce::String (rig.numChannels) + " channels");
            rig.processNoiseBlocks (10, 512, 0.5f, faults);

            rig.processor->releaseResources();
        }
    }
    else
    {
        monoNote = "; mono not offered (the format's ports are fixed stereo)";
    }

    const std::vector<std::pair<const char*, juce::AudioProcessor::BusesLayout>> refused{
        {"mono in, stereo out", layoutOf (Set::mono(), Set::stereo())},
        {"stereo in, mono out", layoutOf (Set::stereo(), Set::mono())},
        {"no input, stereo out", layoutOf (Set::disabled(), Set::stereo())},
        {"stereo in, no output", layoutOf (Set::stereo(), Set::disabled())},
        {"5.1 in, 5.1 out", layoutOf (Set::create5point1(), Set::create5point1())},
    };

    for (const auto& [name, layout] : refused)
    {
        const auto before = p.getBusesLayout();
        check.expect (!p.setBusesLayout (layout), juce::String (name) + " accepted");
        check.expect (p.getBusesLayout() == before, juce::String (name) + ": the refusal changed the layout");
    }

    check.expect (p.setBusesLayout (defaultLayout), "the default layout refused");
    check.expect (p.getBusesLayout() == defaultLayout, "the default layout not restored");
    rig.prepare (48000.0, 512);
    check.expect (rig.numChannels == 2, "the restored layout runs " + juce::String (rig.numChannels) + " channels");
    rig.processNoiseBlocks (10, 512, 0.5f, faults);

    check.faultsFree (faults, "output");
    return check.done ("stereo" + juce::String (rig.access.offersMono() ? " and mono" : "") + " ran, " +
                       juce::String ((int) refused.size()) + " layouts refused" + monoNote);
}
} // namespace nebrisk::host
