// Every parameter is one row of source/params/ParameterTable.h. These tests hold that table to
// what hosts have always been told (the rows below: the released plug-in's IDs, names, ranges,
// defaults, units and CLAP IDs), and every consumer to the table: the processor's layout, the
// LV2 ports and Turtle, the CLAP descriptions and IDs, the audio thread's snapshot and
// nebrisk-render's parameter list and --set.
#include "helpers/ProcessorFixture.h"
#include "helpers/RenderRun.h"
#include "formats/clap/ClapParams.h"
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/Lv2Turtle.h"
#include "params/ParameterSnapshot.h"
#include "params/ParameterTable.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace params = nebrisk::params;
namespace clap = nebrisk::clap;
namespace lv2 = nebrisk::lv2;

namespace
{
enum class Kind
{
    continuous, // AudioParameterFloat
    choice,     // AudioParameterChoice
    toggle      // AudioParameterBool
};

struct ParameterRow
{
    Kind kind;
    const char* id;
    const char* name;
    float start;
    float end;
    float interval;
    float skew;
    float defaultPlain;    // what a fresh processor runs
    float declaredDefault; // what the layout is given
    float hostDefault;     // LV2's lv2:default, a CLAP choice's default_value
    params::Unit unit;
    bool logarithmic; // LV2's pprops:logarithmic
    std::vector<const char*> labels;
    clap_id clapId; // the earlier CLAP build's: automation recorded with it names these
};

using params::Unit;

// The host-visible order, ranges, defaults and IDs.
// clang-format off
const ParameterRow parameterTable[] = {
//   kind              id              name                start    end       step   skew  runs      declared  told      unit            log    labels                                           CLAP ID
    {Kind::continuous, "drive",        "Drive",              0.0f,  100.0f,   0.1f,  1.0f,    50.0f,    50.0f,    50.0f, Unit::percent,  false, {},                                              95852938u},
    {Kind::continuous, "mix",          "Mix",                0.0f,  100.0f,   0.1f,  1.0f,   100.0f,   100.0f,   100.0f, Unit::percent,  false, {},                                              108124u},
    {Kind::continuous, "output",       "Output",           -24.0f,    6.0f,   0.1f,  1.0f,     0.0f,     0.0f,     0.0f, Unit::decibels, false, {},                                              3289454849u},
    {Kind::choice,     "mode",         "Mode",               0.0f,    3.0f,   1.0f,  1.0f,     0.0f,     0.0f,     0.0f, Unit::none,     false, {"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"}, 3357091u},
    {Kind::continuous, "filterCutoff", "Filter Cutoff",     20.0f, 20000.0f,  1.0f,  0.3f, 20000.0f, 20000.0f, 20000.0f, Unit::hertz,    true,  {},                                              1676421509u},
    // Given as 0.707; JUCE 7 snaps a float parameter's default to its 0.01 step. Hosts are told 0.71.
    {Kind::continuous, "filterReso",   "Filter Resonance",   0.1f,   10.0f,   0.01f, 0.5f,     0.71f,    0.707f,   0.71f, Unit::none,     false, {},                                              2741837671u},
    {Kind::choice,     "filterType",   "Filter Type",        0.0f,    2.0f,   1.0f,  1.0f,     0.0f,     0.0f,     0.0f, Unit::none,     false, {"LOWPASS", "HIGHPASS", "BANDPASS"},            2741916370u},
    {Kind::toggle,     "glitchOn",     "Glitch On",          0.0f,    1.0f,   1.0f,  1.0f,     0.0f,     0.0f,     0.0f, Unit::none,     false, {},                                              3598196212u},
    {Kind::continuous, "glitchChaos",  "Glitch Chaos",       0.0f,  100.0f,   0.1f,  1.0f,    50.0f,    50.0f,    50.0f, Unit::percent,  false, {},                                              58413899u},
};
// clang-format on

constexpr int numRows = (int) std::size (parameterTable);

params::Kind tableKind (Kind kind)
{
    switch (kind)
    {
        case Kind::choice:
            return params::Kind::choice;
        case Kind::toggle:
            return params::Kind::toggle;
        case Kind::continuous:
            break;
    }

    return params::Kind::continuous;
}

std::vector<std::string> labelsOf (const params::ParameterInfo& info)
{
    return {info.labels.items, info.labels.items + info.labels.size};
}

std::vector<std::string> labelsOf (const ParameterRow& row)
{
    return {row.labels.begin(), row.labels.end()};
}
} // namespace

//==============================================================================
// The one table against what hosts have always been told.
TEST (ParameterTable, IsWhatHostsHaveAlwaysBeenTold)
{
    ASSERT_EQ (params::numParameters, numRows);

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = parameterTable[i];
        const auto& info = params::parameterTable[i];
        SCOPED_TRACE (row.id);

        EXPECT_STREQ (info.id, row.id);
        EXPECT_STREQ (info.name, row.name);
        EXPECT_EQ (info.kind, tableKind (row.kind));
        EXPECT_EQ (info.minimum, row.start);
        EXPECT_EQ (info.maximum, row.end);
        EXPECT_EQ (info.step, row.interval);
        EXPECT_EQ (info.skew, row.skew);
        EXPECT_EQ (info.defaultValue, row.declaredDefault);
        // Bit for bit: the Turtle writes the shortest text of this float.
        EXPECT_EQ (params::hostDefault (info), row.hostDefault);
        EXPECT_EQ (info.unit, row.unit);
        EXPECT_EQ (info.logarithmic, row.logarithmic);
        EXPECT_EQ (labelsOf (info), labelsOf (row));
        EXPECT_EQ (params::indexOf (row.id), i);
        EXPECT_EQ (params::find (row.id), &info);
    }

    EXPECT_EQ (params::indexOf ("gain"), -1);
    EXPECT_EQ (params::find ("Drive"), nullptr);
}

// The processor's layout is built from the table: order, class, names, ranges, defaults, choices.
TEST (ParameterTable, ProcessorLayoutIsTheTable)
{
    RavokDistortionProcessor p;
    ASSERT_EQ (p.getParameters().size(), params::numParameters);

    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& info = params::parameterTable[i];
        SCOPED_TRACE (info.id);
        auto* param = p.parameters.getParameter (info.id);
        ASSERT_NE (param, nullptr);

        // Hosts list parameters by index: the table keeps the processor's order.
        EXPECT_EQ (p.getParameters()[i], param);
        EXPECT_EQ (param->getParameterID(), juce::String (info.id));
        EXPECT_EQ (param->getName (100), juce::String (info.name));
        EXPECT_EQ (param->getVersionHint(), 1);

        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, info.minimum);
        EXPECT_EQ (range.end, info.maximum);
        EXPECT_EQ (range.interval, info.step);
        EXPECT_EQ (range.skew, info.skew);
        // The value a fresh processor runs, snapped to the parameter's step.
        EXPECT_FLOAT_EQ (plainValue (p, info.id), params::hostDefault (info));
        // The skew the processor gives Cutoff is what a logarithmic port stands for.
        EXPECT_EQ (info.logarithmic, range.skew < 0.45f);

        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
        const auto* toggle = dynamic_cast<juce::AudioParameterBool*> (param);
        const auto* continuous = dynamic_cast<juce::AudioParameterFloat*> (param);
        EXPECT_EQ (info.kind == params::Kind::choice, choice != nullptr);
        EXPECT_EQ (info.kind == params::Kind::toggle, toggle != nullptr);
        EXPECT_EQ (info.kind == params::Kind::continuous, continuous != nullptr);

        if (choice != nullptr)
        {
            EXPECT_EQ (params::choiceLabels (info), choice->choices);
            EXPECT_EQ ((float) choice->getIndex(), info.defaultValue);
        }

        if (toggle != nullptr)
        {
            EXPECT_EQ (toggle->get() ? 1.0f : 0.0f, info.defaultValue);
        }

        if (continuous != nullptr)
        {
            // The declared default on its step, normalised: what VST3 and CLAP hosts reset to.
            EXPECT_EQ (param->getDefaultValue(), range.convertTo0to1 (range.snapToLegalValue (info.defaultValue)));
        }
    }
}

namespace
{
/** The Turtle of the control port whose symbol is `id`, from its opening bracket to its close. */
std::string portTurtle (const std::string& turtle, const char* id)
{
    const auto symbol = turtle.find ("lv2:symbol \"" + std::string (id) + "\"");

    if (symbol == std::string::npos)
        return {};

    // A port closes at "\n\t]"; its scale points close one tab deeper.
    const auto start = turtle.rfind ("[\n", symbol);
    const auto end = turtle.find ("\n\t]", symbol);
    return start == std::string::npos || end == std::string::npos ? std::string() : turtle.substr (start, end - start);
}

std::vector<std::string> allOf (const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex expression (pattern);

    for (std::sregex_iterator it (text.begin(), text.end(), expression), end; it != end; ++it)
        found.push_back ((*it)[1]);

    return found;
}

/** The one value of `pattern`'s group in the text, or "(none)" / "(several)". */
std::string oneOf (const std::string& text, const std::string& pattern)
{
    const auto found = allOf (text, pattern);
    return found.size() == 1 ? found.front() : found.empty() ? "(none)" : "(several)";
}

float turtleFloat (const std::string& text)
{
    return (float) std::strtod (text.c_str(), nullptr);
}

/** LV2's unit for each of ours. */
const std::map<Unit, std::string> lv2Units{
    {Unit::none, "(none)"}, {Unit::percent, "units:pc"}, {Unit::decibels, "units:db"}, {Unit::hertz, "units:hz"}};
} // namespace

// The LV2 ports after the nine JUCE's client had, one per row in the table's order, and the
// Turtle hosts read for each.
TEST (ParameterTable, Lv2PortsAreTheTable)
{
    ASSERT_EQ ((int) lv2::firstParameter, 9);
    EXPECT_EQ ((int) lv2::numPorts, 9 + numRows);
    EXPECT_EQ (lv2::parameterIndexOf (lv2::enabled), -1);
    EXPECT_EQ (lv2::parameterIndexOf (lv2::numPorts), -1);

    const auto turtle =
        lv2::pluginTurtle ({"NebriskTessit.so", "Nebrisk Tessit", "Nebrisk", "https://nebrisk.example", "1.0.0"})
            .toStdString();
    EXPECT_EQ (allOf (turtle, "lv2:ControlPort ;\n\t\tlv2:index (\\d+) ;\n\t\tlv2:symbol \"[A-Za-z]+\"").size(),
               (size_t) numRows);

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        const auto port = (std::uint32_t) (9 + i);
        EXPECT_EQ (lv2::parameterIndexOf (port), i);

        const auto block = portTurtle (turtle, row.id);
        ASSERT_FALSE (block.empty()) << "no port with the symbol " << row.id;
        EXPECT_EQ (oneOf (block, "lv2:index (\\d+)"), std::to_string (port));
        EXPECT_EQ (oneOf (block, "lv2:name \"([^\"]*)\""), row.name);
        EXPECT_EQ (turtleFloat (oneOf (block, "lv2:default (\\S+)")), row.hostDefault);
        EXPECT_EQ (turtleFloat (oneOf (block, "lv2:minimum (\\S+)")), row.start);
        EXPECT_EQ (turtleFloat (oneOf (block, "lv2:maximum (\\S+)")), row.end);
        EXPECT_EQ (oneOf (block, "units:unit (\\S+)"), lv2Units.at (row.unit));
        EXPECT_EQ (block.find ("pprops:logarithmic") != std::string::npos, row.logarithmic);
        EXPECT_EQ (block.find ("lv2:toggled") != std::string::npos, row.kind == Kind::toggle);
        EXPECT_EQ (block.find ("lv2:enumeration") != std::string::npos, row.kind == Kind::choice);
        EXPECT_EQ (allOf (block, "rdfs:label \"([^\"]*)\""), labelsOf (row));

        std::vector<std::string> values;
        for (size_t v = 0; v < row.labels.size(); ++v)
            values.push_back (std::to_string (v) + ".0");
        EXPECT_EQ (allOf (block, "rdf:value (\\S+)"), values);
    }
}

// The CLAP IDs, computed from the parameter IDs, are the earlier build's and JUCE's hash; each
// description is its row.
TEST (ParameterTable, ClapDescriptionsAreTheTable)
{
    RavokDistortionProcessor p;

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        const auto& param = *p.parameters.getParameter (row.id);

        EXPECT_EQ (clap::parameterIds[i], row.clapId);
        EXPECT_EQ (clap::parameterIds[i], (clap_id) juce::String (row.id).hashCode());
        EXPECT_EQ (clap::hashedId (row.id), row.clapId);
        EXPECT_EQ (clap::indexOfId (row.clapId), i);

        clap_param_info info{};
        clap::describe (i, param, info);
        EXPECT_EQ (info.id, row.clapId);
        EXPECT_STREQ (info.name, row.name);
        EXPECT_STREQ (info.module, "");

        // Continuous parameters as JUCE's normalised 0..1: the default is the declared one on its step.
        const juce::NormalisableRange<float> range (row.start, row.end, row.interval, row.skew);

        switch (row.kind)
        {
            case Kind::continuous:
                EXPECT_EQ (info.flags, CLAP_PARAM_IS_AUTOMATABLE);
                EXPECT_EQ (info.min_value, 0.0);
                EXPECT_EQ (info.max_value, 1.0);
                EXPECT_EQ (info.default_value,
                           (double) range.convertTo0to1 (range.snapToLegalValue (row.declaredDefault)));
                break;
            case Kind::choice:
                EXPECT_EQ (info.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM);
                EXPECT_EQ (info.min_value, (double) row.start);
                EXPECT_EQ (info.max_value, (double) row.end);
                EXPECT_EQ (info.default_value, (double) row.hostDefault);
                break;
            case Kind::toggle:
                EXPECT_EQ (info.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
                EXPECT_EQ (info.min_value, (double) row.start);
                EXPECT_EQ (info.max_value, (double) row.end);
                EXPECT_EQ (info.default_value, (double) row.hostDefault);
                break;
        }
    }

    EXPECT_EQ (clap::indexOfId (0), -1);
    EXPECT_EQ (clap::indexOfId (CLAP_INVALID_ID), -1);
}

// Field i of the audio thread's snapshot is row i: with every parameter at a value of its own,
// each field reads its parameter's.
TEST (ParameterTable, SnapshotFieldsAreTheTablesRows)
{
    using nebrisk::params::Snapshot;
    const std::pair<float Snapshot::*, const char*> fields[] = {
        {&Snapshot::drive, "drive"},
        {&Snapshot::mix, "mix"},
        {&Snapshot::output, "output"},
        {&Snapshot::mode, "mode"},
        {&Snapshot::filterCutoff, "filterCutoff"},
        {&Snapshot::filterReso, "filterReso"},
        {&Snapshot::filterType, "filterType"},
        {&Snapshot::glitchOn, "glitchOn"},
        {&Snapshot::glitchChaos, "glitchChaos"},
    };
    ASSERT_EQ ((int) std::size (fields), numRows);
    ASSERT_EQ ((int) std::size (params::snapshotFields), numRows);

    RavokDistortionProcessor p;
    params::SnapshotReader reader (p.parameters);
    std::vector<float> set;

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = parameterTable[i];
        EXPECT_TRUE (params::snapshotFields[i].field == fields[i].first) << row.id;
        EXPECT_STREQ (params::snapshotFields[i].id, fields[i].second);
        EXPECT_STREQ (fields[i].second, row.id);

        // Choices at their last index, the toggle on, the others at a fraction of their range of their own.
        const auto value =
            row.kind == Kind::continuous ? row.start + (row.end - row.start) * (float) (i + 1) / 16.0f : row.end;
        setPlain (p, row.id, value);
        set.push_back (plainValue (p, row.id));
    }

    for (size_t a = 0; a < set.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            ASSERT_NE (set[a], set[b]) << parameterTable[a].id << " and " << parameterTable[b].id << " share a value";

    const auto snapshot = reader.read();

    for (int i = 0; i < numRows; ++i)
    {
        EXPECT_EQ (snapshot.*fields[i].first, set[(size_t) i]) << fields[i].second;
        EXPECT_EQ (*reader.runningValue (parameterTable[i].id), set[(size_t) i]) << parameterTable[i].id;
    }

    EXPECT_FALSE (reader.runningValue ("gain").hasValue());
}

// nebrisk-render's --help lists every parameter, in the table's order, with the table's range,
// unit and labels.
TEST (ParameterTable, RenderHelpListsTheTable)
{
    const auto help = runRender ({"--help"});
    ASSERT_EQ (help.exitCode, 0) << help.output;

    auto list = help.output.fromFirstOccurrenceOf ("IDs and ranges:", false, false)
                    .upToFirstOccurrenceOf ("--set-at", false, false)
                    .toStdString();
    list = std::regex_replace (list, std::regex ("\\s+"), " ");
    ASSERT_FALSE (list.empty()) << help.output;

    // "drive 0..100", "glitchOn 0/1": an ID, then its range.
    const std::regex entry ("([a-z][A-Za-z]*) (-?[0-9.]+)(?:\\.\\.|/)(-?[0-9.]+)");
    std::vector<std::smatch> entries;

    for (std::sregex_iterator it (list.begin(), list.end(), entry), end; it != end; ++it)
        entries.push_back (*it);

    ASSERT_EQ ((int) entries.size(), params::numParameters) << list;

    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& info = params::parameterTable[i];
        const auto& found = entries[(size_t) i];
        SCOPED_TRACE (info.id);
        EXPECT_EQ (found[1], info.id);
        EXPECT_EQ (found[2], juce::String (info.minimum).toStdString());
        EXPECT_EQ (found[3], juce::String (info.maximum).toStdString());

        // What the help says of this parameter runs to the next one's ID.
        const auto from = (size_t) found.position (0);
        const auto to = i + 1 < params::numParameters ? (size_t) entries[(size_t) i + 1].position (0) : list.size();
        const auto text = list.substr (from, to - from);
        EXPECT_EQ (text.find ("(dB)") != std::string::npos, info.unit == Unit::decibels) << text;
        EXPECT_EQ (text.find ("(Hz)") != std::string::npos, info.unit == Unit::hertz) << text;

        size_t at = 0;
        for (const auto& label : labelsOf (info))
        {
            at = text.find (label, at);
            EXPECT_NE (at, std::string::npos) << label << " is not in the help, or out of order: " << text;
        }
    }
}

// nebrisk-render's --set takes each parameter's range and labels from the table: a value past
// either end is refused with the table's range; each label, and the default as hosts are told
// it and both ends of the range, is taken (the unknown ID after it is the first thing refused).
TEST (ParameterTable, RenderSetChecksTheTable)
{
    auto set = [] (const juce::String& setting) {
        return runRender ({"/nonexistent/in.wav", "/nonexistent/out.wav", "--set", setting, "--set", "nosuch=1"});
    };

    for (const auto& info : params::parameterTable)
    {
        SCOPED_TRACE (info.id);
        const auto id = juce::String (info.id);
        const auto range =
            "is out of range (" + juce::String (info.minimum) + " to " + juce::String (info.maximum) + ")";

        for (const auto outside : {info.minimum - 1.0f, info.maximum + 1.0f})
        {
            const auto run = set (id + "=" + juce::String (outside));
            EXPECT_EQ (run.exitCode, 2) << outside;
            EXPECT_TRUE (run.output.contains (range)) << outside << ": " << run.output;
        }

        auto accepted = params::choiceLabels (info);

        if (info.kind == params::Kind::toggle)
            accepted = {"on", "OFF", "true", "false"};

        // Both ends as the help writes them: 0.1 reads as a double a little below the float 0.1f.
        accepted.add (juce::String (params::hostDefault (info)));
        accepted.add (juce::String (info.minimum));
        accepted.add (juce::String (info.maximum));

        for (const auto& value : accepted)
        {
            const auto run = set (id + "=" + value.replaceCharacter (' ', '_'));
            EXPECT_EQ (run.exitCode, 2) << value;
            EXPECT_TRUE (run.output.contains ("unknown parameter ID 'nosuch'")) << value << ": " << run.output;
        }
    }
}

//==============================================================================
TEST (Parameters, NineInTableOrderWithRangesAndDefaults)
{
    RavokDistortionProcessor p;
    const auto& all = p.getParameters();

    ASSERT_EQ (all.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = parameterTable[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (param, nullptr);

        SCOPED_TRACE (row.id);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getParameterIndex(), i);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getLabel(), juce::String());
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (plainValue (p, row.id), row.defaultPlain);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultPlain);
    }
}

// Every row is checked: a parameter of another class than its row says fails instead of
// dropping out of the check.
TEST (Parameters, EachHasItsClassAndStep)
{
    RavokDistortionProcessor p;

    for (const auto& row : parameterTable)
    {
        auto* param = p.parameters.getParameter (row.id);
        ASSERT_NE (param, nullptr) << row.id;

        switch (row.kind)
        {
            case Kind::continuous:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr) << row.id << " is not a float";
                break;
            case Kind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (param), nullptr) << row.id << " is not a choice";
                break;
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr) << row.id << " is not a bool";
                break;
        }

        EXPECT_FLOAT_EQ (param->getNormalisableRange().interval, row.interval) << row.id;
    }
}

TEST (Parameters, ChoiceTextsAndBool)
{
    RavokDistortionProcessor p;

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("mode"));
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("filterType"));
    auto* glitch = dynamic_cast<juce::AudioParameterBool*> (p.parameters.getParameter ("glitchOn"));
    ASSERT_TRUE (mode && type && glitch);

    EXPECT_EQ (mode->choices, juce::StringArray ({"HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"}));
    EXPECT_EQ (type->choices, juce::StringArray ({"LOWPASS", "HIGHPASS", "BANDPASS"}));
    EXPECT_EQ (mode->getCurrentChoiceName(), "HARD CLIP");
    EXPECT_EQ (type->getCurrentChoiceName(), "LOWPASS");
    EXPECT_FALSE (glitch->get());
    EXPECT_EQ (glitch->getCurrentValueAsText(), "Off");
}

TEST (Parameters, DefaultsNormalise)
{
    RavokDistortionProcessor p;

    const std::pair<const char*, float> expected[] = {{"drive", 0.5f},        {"mix", 1.0f},         {"output", 0.8f},
                                                      {"filterCutoff", 1.0f}, {"glitchChaos", 0.5f}, {"mode", 0.0f},
                                                      {"filterType", 0.0f},   {"glitchOn", 0.0f}};

    for (const auto& [id, normalised] : expected)
        EXPECT_NEAR (p.parameters.getParameter (id)->getValue(), normalised, 1.0e-6f) << id;

    // sqrt ((0.71 - 0.1) / 9.9): the default snapped to its step, then skewed.
    EXPECT_NEAR (p.parameters.getParameter ("filterReso")->getValue(), 0.2482f, 1.0e-4f);
}

struct NormalisedCase
{
    const char* id;
    float normalised;
    float expectedPlain;
};

class NormalisedMappingTest : public ::testing::TestWithParam<NormalisedCase>
{
};

TEST_P (NormalisedMappingTest, SkewAndSnap)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;
    auto* param = p.parameters.getParameter (c.id);

    param->setValueNotifyingHost (c.normalised);
    EXPECT_NEAR (plainValue (p, c.id), c.expectedPlain, 1.0e-4f) << c.id << " at " << c.normalised;
}

INSTANTIATE_TEST_SUITE_P (Parameters, NormalisedMappingTest,
                          ::testing::Values (NormalisedCase{"filterCutoff", 0.5f, 2002.0f},
                                             NormalisedCase{"filterReso", 0.25f, 0.72f},
                                             NormalisedCase{"mode", 1.0f / 3.0f, 1.0f},
                                             NormalisedCase{"filterType", 1.0f, 2.0f},
                                             NormalisedCase{"glitchOn", 1.0f, 1.0f}));

struct PlainCase
{
    const char* id;
    float set;
    float expected;
};

class PlainSnapTest : public ::testing::TestWithParam<PlainCase>
{
};

TEST_P (PlainSnapTest, SnapsToStepAndClampsToRange)
{
    const auto& c = GetParam();
    RavokDistortionProcessor p;

    setPlain (p, c.id, c.set);
    EXPECT_NEAR (plainValue (p, c.id), c.expected, 1.0e-4f) << c.id << " set to " << c.set;
}

INSTANTIATE_TEST_SUITE_P (Parameters, PlainSnapTest,
                          ::testing::Values (PlainCase{"drive", 33.33f, 33.3f},
                                             PlainCase{"filterCutoff", 440.4f, 440.0f}, PlainCase{"output", 9.0f, 6.0f},
                                             PlainCase{"output", -30.0f, -24.0f}, PlainCase{"filterReso", 0.0f, 0.1f}));

TEST (Parameters, ValueTextHasTheStepsDecimals)
{
    RavokDistortionProcessor p;

    EXPECT_EQ (p.parameters.getParameter ("drive")->getCurrentValueAsText(), "50.0");
    EXPECT_EQ (p.parameters.getParameter ("filterCutoff")->getCurrentValueAsText(), "20000");
    EXPECT_EQ (p.parameters.getParameter ("filterReso")->getCurrentValueAsText(), "0.71");
    EXPECT_EQ (p.parameters.getParameter ("output")->getCurrentValueAsText(), "0.0");
}
