// The VST3 SDK that ships inside JUCE writes the .vstpreset container, so the header, chunk
// list and class ID are laid out exactly as hosts and JUCE's own VST3 hosting read them.
#include "Formats.h"

#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace nebrisk::presets
{
namespace
{
// JUCE's VST3 wrapper derives the component's class ID from these two words and the
// manufacturer and plug-in codes (built without JUCE_VST3_CAN_REPLACE_VST2).
const Steinberg::FUID componentClassId (0xABCDEF01, 0x9182FAEB, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

/** Steinberg's preset meta information: the name hosts may show and what the file is for. */
juce::String metaInfo (const juce::String& name)
{
    juce::XmlElement info ("MetaInfo");

    const auto add = [&info] (const char* id, const juce::String& value)
    {
        auto* attribute = info.createNewChildElement ("Attribute");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };

    add ("MediaType", "VstPreset");
    add ("PlugInName", JucePlugin_Name);
    add ("PlugInCategory", "Fx|Distortion");
    add ("Name", name);
    return info.toString();
}
} // namespace

bool makeVst3PresetFile (const juce::MemoryBlock& componentState, const juce::String& name, juce::MemoryBlock& file)
{
    auto stateCopy = componentState;
    auto component =
        Steinberg::owned (new Steinberg::MemoryStream (stateCopy.getData(), (Steinberg::TSize) stateCopy.getSize()));
    auto out = Steinberg::owned (new Steinberg::MemoryStream());
    const auto xml = metaInfo (name).toStdString();

    if (!Steinberg::Vst::PresetFile::savePreset (out.get(), componentClassId, component.get(), nullptr, xml.c_str(),
                                                 (Steinberg::int32) xml.size()))
        return false;

    file = juce::MemoryBlock (out->getData(), (size_t) out->getSize());
    return true;
}
} // namespace nebrisk::presets
