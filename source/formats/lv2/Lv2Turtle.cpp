/*
 * Builds the text of the bundle's three Turtle files from the fixed port indices and the parameter
 * table, then writes them. The manifest points hosts at dsp.ttl and ui.ttl, which are the names
 * writeBundleTurtle gives the files. The plug-in description declares the two stereo groups, then
 * the audio, atom, latency, free-wheeling and enabled ports, and then one control port per
 * parameter. Every float goes through turtleNumber, so the text does not depend on the locale.
 */
#include "Lv2Turtle.h"
#include "Lv2Ports.h"

#include <charconv>

namespace nebrisk::lv2
{
using params::Kind;
using params::Unit;

namespace
{
const char* const prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufs: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled: a"b
// becomes "a\"b".
juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// Unit::none, like any value not listed, gives an empty string, and parameterPort then writes no
// units:unit line.
juce::String unitOf (Unit unit)
{
    switch (unit)
    {
        case Unit::percent:
            return "units:pc";
        case Unit::decibels:
            return "units:db";
        case Unit::hertz:
            return "units:hz";
        case Unit::none:
            break;
    }

    return {};
}

// The group's node is the plug-in URI with a suffix. The group declarations, each audio port's
// pg:group and pg:mainInput/mainOutput all call this, so they name the same node.
juce::String group (bool input)
{
    return juce::String ("<") + pluginUri + (input ? ":input_group_1>" : ":output_group_1>");
}

// Channel 1 is designated left and any other channel right. Symbol and name carry the channel
// number, as in audio_in_1 and "Audio In 1".
juce::String audioPort (std::uint32_t index, bool input, int channel)
{
    juce::String t;
    t << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << channel << "\" ;\n"
      << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << channel << "\" ;\n"
      << "\t\tpg:group " << group (input) << " ;\n"
      << "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n";
    return t;
}

// Each statement is left open, and every optional property starts with " ;\n", so units,
// logarithmic, toggled and choice lines can be appended in any mix before the closing " ;\n". The
// port index is the parameter's position offset by firstParameter.
juce::String parameterPort (int index)
{
    const auto& info = params::parameterTable[index];
    juce::String t;
    t << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) firstParameter + index << " ;\n"
      << "\t\tlv2:symbol \"" << info.id << "\" ;\n"
      << "\t\tlv2:name " << quoted (info.name) << " ;\n"
      << "\t\tlv2:default " << turtleNumber (params::hostDefault (info)) << " ;\n"
      << "\t\tlv2:minimum " << turtleNumber (info.minimum) << " ;\n"
      << "\t\tlv2:maximum " << turtleNumber (info.maximum);

    if (const auto unit = unitOf (info.unit); unit.isNotEmpty())
        t << " ;\n\t\tunits:unit " << unit;

    if (info.logarithmic)
        t << " ;\n\t\tlv2:portProperty pprops:logarithmic";

    if (info.kind == Kind::toggle)
        t << " ;\n\t\tlv2:portProperty lv2:toggled";

    if (info.kind == Kind::choice)
    {
        t << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        // Each label becomes a scale point whose rdf:value is its position as a float (0.0, 1.0,
        // ...). The points are separated by " , ".
        const auto labels = params::choiceLabels (info);

        for (int i = 0; i < labels.size(); ++i)
            t << (i > 0 ? " , " : "") << "[\n\t\t\trdfs:label " << quoted (labels[i]) << " ;\n\t\t\trdf:value "
              << turtleNumber ((float) i) << "\n\t\t]";
    }

    return t << " ;\n";
}
} // namespace

juce::String turtleNumber (float value)
{
    char text[32];
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // float, and it does so without the locale.
    const auto result = std::to_chars (text, text + sizeof (text), value);
    juce::String number (text, (size_t) (result.ptr - text));

    // Text with no '.' or exponent would read as a Turtle integer, so 20000 becomes "20000.0".
    // Text such as "0.707" or "1e+20" is kept as it is.
    if (!number.containsAnyOf (".eE"))
        number << ".0";

    return number;
}

// The plug-in and the UI name the same binary, and each is described further in the file its
// rdfs:seeAlso names.
juce::String manifestTurtle (const BundleInfo& info)
{
    juce::String t;
    t << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << pluginUri << ">\n"
      << "\ta lv2:Plugin ;\n"
      << "\tlv2:binary <" << info.binary << "> ;\n"
      << "\trdfs:seeAlso <dsp.ttl> .\n\n"
      << "<" << uiUri << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:binary <" << info.binary << "> ;\n"
      << "\trdfs:seeAlso <ui.ttl> .\n";
    return t;
}

juce::String pluginTurtle (const BundleInfo& info)
{
    // "1.2.3" splits into 1, 2 and 3, giving lv2:minorVersion 104 and lv2:microVersion 3. A
    // missing token comes back from StringArray as an empty string and reads as 0.
    const auto version = juce::StringArray::fromTokens (info.version, ".", "");
    juce::String t (prefixes);

    // One node per direction: the input group, then the output group, each a stereo group with its
    // own symbol.
    for (const auto input : {true, false})
        t << group (input) << "\n"
          << "\ta pg:" << (input ? "InputGroup" : "OutputGroup") << " , pg:StereoGroup ;\n"
          << "\tlv2:name \"" << (input ? "Input" : "Output") << "\" ;\n"
          << "\tlv2:symbol \"" << (input ? "input_group_1" : "output_group_1") << "\" .\n\n";

    // LV2 has no major version: minor is major * 100 + minor * 2 (LV2 reads an odd minor as a
    // development release). lilv keeps the higher one when two bundles give the same URI, and
    // JUCE's client wrote 0.0 for 1.0.0.
    t << "<" << pluginUri << ">\n"
      << "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
      << "\tdoap:name " << quoted (info.name) << " ;\n"
      << "\tlv2:minorVersion " << version[0].getIntValue() * 100 + version[1].getIntValue() * 2 << " ;\n"
      << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
      << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (info.version) << " ;\n\t] ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " << quoted (info.maker) << " ;\n"
      << "\t\tfoaf:homepage <" << info.homepage << "> ;\n\t] ;\n"
      << "\tui:ui <" << uiUri << "> ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , bufs:boundedBlockLength , urid:map , opts:options , log:log ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
      << "\tpg:mainInput " << group (true) << " ;\n"
      << "\tpg:mainOutput " << group (false) << " ;\n"
      << "\tlv2:port [\n";

    // The port list is a chain of blank nodes: each section closes the previous "[" with "] , [",
    // and the final "] ." ends the statement. The lv2:index values come from the port constants,
    // not from the order written.
    t << audioPort (audioIn1, true, 1) << "\t] , [\n"
      << audioPort (audioIn2, true, 2) << "\t] , [\n"
      << audioPort (audioOut1, false, 1) << "\t] , [\n"
      << audioPort (audioOut2, false, 2) << "\t] , [\n";

    // The atom input accepts time:Position events. Both atom ports, like latency, free-wheeling
    // and enabled, are marked connectionOptional.
    t << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
      << "\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports time:Position ;\n"
      << "\t\tlv2:designation lv2:control ;\n"
      << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
      << "\t\trsz:minimumSize " << atomBufferMinimum << " ;\n"
      << "\t\tlv2:index " << (int) eventsIn << " ;\n"
      << "\t\tlv2:symbol \"in\" ;\n"
      << "\t\tlv2:name \"In\" ;\n"
      << "\t] , [\n"
      << "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
      << "\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tlv2:designation lv2:control ;\n"
      << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
      << "\t\trsz:minimumSize " << atomBufferMinimum << " ;\n"
      << "\t\tlv2:index " << (int) eventsOut << " ;\n"
      << "\t\tlv2:symbol \"out\" ;\n"
      << "\t\tlv2:name \"Out\" ;\n"
      << "\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:designation lv2:latency ;\n"
      << "\t\tlv2:index " << (int) latency << " ;\n"
      << "\t\tlv2:symbol \"latency\" ;\n"
      << "\t\tlv2:name \"Latency\" ;\n"
      << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprops:notOnGUI ;\n"
      << "\t\tunits:unit units:frame ;\n"
      << "\t] , [\n"
      << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:designation lv2:freeWheeling ;\n"
      << "\t\tlv2:index " << (int) freeWheeling << " ;\n"
      << "\t\tlv2:symbol \"freeWheeling\" ;\n"
      << "\t\tlv2:name \"Free Wheeling\" ;\n"
      << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
      << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprops:notOnGUI ;\n"
      << "\t] , [\n"
      << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:designation lv2:enabled ;\n"
      << "\t\tlv2:index " << (int) enabled << " ;\n"
      << "\t\tlv2:symbol \"enabled\" ;\n"
      << "\t\tlv2:name \"Enabled\" ;\n"
      << "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
      << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprops:notOnGUI ;\n";

    // Parameters come last, in table order, each opening its own node after the previous one is
    // closed.
    for (int i = 0; i < params::numParameters; ++i)
        t << "\t] , [\n" << parameterPort (i);

    return t << "\t] .\n";
}

// The UI description does not depend on the bundle info. It lists instance-access as a required
// feature, alongside the idle interface and the parent window.
juce::String uiTurtle (const BundleInfo&)
{
    juce::String t;
    t << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
      << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
      << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
      << "<" << uiUri << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , urid:map , opts:options ;\n"
      << "\tlv2:extensionData ui:idleInterface , opts:interface ;\n"
      << "\topts:supportedOption ui:scaleFactor .\n";
    return t;
}

// The files are written in order: manifest, plug-in, UI. The first failure returns its message,
// and files already written stay in place.
juce::String writeBundleTurtle (const juce::File& bundle, const BundleInfo& info)
{
    if (!bundle.createDirectory())
        return "cannot create " + bundle.getFullPathName();

    // These names must match the rdfs:seeAlso targets in manifestTurtle.
    const std::pair<const char*, juce::String> files[] = {
        {"manifest.ttl", manifestTurtle (info)}, {"dsp.ttl", pluginTurtle (info)}, {"ui.ttl", uiTurtle (info)}};

    // Text is written without a Unicode header and with "\n" line ends.
    for (const auto& [name, text] : files)
        if (!bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
            return "cannot write " + bundle.getChildFile (name).getFullPathName();

    // An empty string means all three files were written.
    return {};
}
} // namespace nebrisk::lv2
