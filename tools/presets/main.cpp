// nebrisk-presets: checks the factory presets in presets/ and writes them in every format hosts
// read, each from the block the processor itself saves after loading the preset.
#include "Formats.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// These are the exit statuses the usage text promises. The run stops at the first broken preset.
constexpr int exitBadPreset = 1;
constexpr int exitUsage = 2;
constexpr int exitWriteError = 3;

const char* const usage =
    R"(usage: nebrisk-presets [--lv2 BUNDLE] [--vst3 FOLDER] [--state FOLDER] PRESET.xml|FOLDER...

Reads each factory preset file (a folder stands for the .xml files in it), checks it, loads it
into the processor and saves it back, then writes what was asked for:
  --lv2 BUNDLE     an LV2 preset bundle (manifest.ttl and one SLUG.ttl per preset)
  --vst3 FOLDER    one "NAME.vstpreset" per preset, for our VST3 component
  --state FOLDER   one SLUG.state per preset (a saved state, as the app's "Load a saved state..."
                   and nebrisk-render --state read it) and index.tsv (slug, name, description)
With no output option the presets are only checked. Files an earlier run wrote in an output
that no preset writes any more are removed.

Exit status: 0 when every preset is good and written, 1 when a preset file is broken (one line
naming the file and the fault), 2 for bad arguments, 3 when an output cannot be written.
)";

// An output not asked for stays a default juce::File, which the code later tests against to mean
// "skip".
struct Outputs
{
    juce::File lv2, vst3, state;
};
} // namespace

int main (int argc, char* argv[])
{
    // Sets up JUCE for the whole run, before any processor is built.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Outputs outputs;
    juce::Array<juce::File> files;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // Options and paths may come in any order; repeating an output option replaces the earlier
    // folder.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "-h" || arg == "--help")
        {
            std::cout << usage;
            return 0;
        }

        if (arg == "--lv2" || arg == "--vst3" || arg == "--state")
        {
            // An output option as the last argument has no folder to take.
            if (i + 1 >= args.size())
            {
                std::cerr << "nebrisk-presets: " << arg << " needs a folder\n";
                return exitUsage;
            }

            auto& out = arg == "--lv2" ? outputs.lv2 : (arg == "--vst3" ? outputs.vst3 : outputs.state);
            out = cwd.getChildFile (args[++i]);
        }
        else if (arg.startsWith ("-"))
        {
            std::cerr << "nebrisk-presets: unknown option " << arg << " (see --help)\n";
            return exitUsage;
        }
        else if (const auto path = cwd.getChildFile (arg); path.isDirectory())
        {
            auto inFolder = path.findChildFiles (juce::File::findFiles, false, "*.xml");
            inFolder.sort();
            files.addArray (inFolder);
        }
        else
        {
            files.add (path);
        }
    }

    if (files.isEmpty())
    {
        std::cerr << "nebrisk-presets: no preset files given (see --help)\n";
        return exitUsage;
    }

    std::vector<std::unique_ptr<nebrisk::presets::Preset>> presets;
    std::vector<nebrisk::presets::SavedPreset> saved;
    juce::StringArray names;

    // Presets are handled in command-line order. The first failure exits before any output is
    // written.
    for (const auto& file : files)
    {
        auto preset = std::make_unique<nebrisk::presets::Preset>();
        juce::MemoryBlock block;
        auto error = nebrisk::presets::readPreset (file, *preset);

        // The second argument makes the test ignore letter case, so "Drops" and "drops" clash.
        if (error.isEmpty() && names.contains (preset->name, true))
            error = "another preset is already named \"" + preset->name + "\"";

        if (error.isEmpty())
            error = nebrisk::presets::saveThroughProcessor (*preset, block);

        if (error.isNotEmpty())
        {
            std::cerr << "nebrisk-presets: " << file.getFullPathName() << ": " << error << std::endl;
            return exitBadPreset;
        }

        names.add (preset->name);
        // saved keeps a raw pointer to the Preset. It stays valid because presets owns that
        // Preset, and moving the unique_ptr does not move the object.
        saved.push_back ({preset.get(), std::move (block)});
        presets.push_back (std::move (preset));
    }

    juce::String error;

    // Writers run in the order LV2, VST3, state. The first one to fail stops the rest, and outputs
    // already written stay.
    if (error.isEmpty() && outputs.lv2 != juce::File())
        error = nebrisk::presets::writeLv2Bundle (outputs.lv2, saved);

    if (error.isEmpty() && outputs.vst3 != juce::File())
        error = nebrisk::presets::writeVst3Presets (outputs.vst3, saved);

    if (error.isEmpty() && outputs.state != juce::File())
        error = nebrisk::presets::writeStateFiles (outputs.state, saved);

    if (error.isNotEmpty())
    {
        std::cerr << "nebrisk-presets: " << error << std::endl;
        return exitWriteError;
    }

    std::cout << "nebrisk-presets: " << saved.size() << " presets checked"
              << (outputs.lv2 != juce::File() || outputs.vst3 != juce::File() || outputs.state != juce::File()
                      ? " and written"
                      : "")
              << std::endl;
    return 0;
}
