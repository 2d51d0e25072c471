// libFuzzer target: any bytes as a saved state, then a save, a second restore and one block of audio.
// Every broken promise aborts with a message, so libFuzzer keeps the input that broke it.
#include "PluginProcessor.h"
#include "helpers/StateSnapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// A low rate keeps each run short: a step lasts 125 samples, so the one block crosses two steps
// (and is processed in two pieces of the prepared size).
constexpr double sampleRate = 1000.0;
constexpr int blockSize = 128;
constexpr int samplesProcessed = 256;

[[noreturn]] void broken (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

void require (bool condition, const char* what)
{
    if (!condition)
        broken (what);
}

std::unique_ptr<RavokDistortionProcessor> makeProcessor (bool prepared)
{
    auto p = std::make_unique<RavokDistortionProcessor>();
    p->setRandomSeed (1);

    if (prepared)
        p->prepareToPlay (sampleRate, blockSize);

    return p;
}

void checkParametersAndCells (RavokDistortionProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        require (ranged != nullptr, "a parameter that is not ranged");

        const auto value = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        require (std::isfinite (value), "a parameter is not finite");
        require (value >= range.start && value <= range.end, "a parameter is out of its range");
    }

    for (auto& row : p.glitchPattern)
        for (auto& cell : row)
            require (cell.load() >= 0 && cell.load() <= 16, "a pattern cell is outside 0 to 16");
}

/** The written block: JUCE's envelope, one line of XML, exactly one GlitchGrid and it last,
    and each parameter's element holding the parameter's value. */
void checkWrittenBlock (RavokDistortionProcessor& p, const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    require (size > 9, "written block too short");
    require (std::memcmp (bytes, "VC2!", 4) == 0, "written block lacks the magic number");
    require (juce::ByteOrder::littleEndianInt (bytes + 4) == size - 9, "written length field is wrong");
    require (bytes[size - 1] == 0, "written block does not end at a zero byte");

    const auto* text = bytes + 8;
    const auto textSize = size - 9;
    static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters";
    require (textSize > sizeof (declaration) && std::memcmp (text, declaration, sizeof (declaration) - 1) == 0,
             "written text does not start with the declaration and the Parameters root");
    require (std::memchr (text, 0, textSize) == nullptr, "written text holds a zero byte");
    require (std::memchr (text, '\n', textSize) == nullptr && std::memchr (text, '\r', textSize) == nullptr,
             "written text is not a single line");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, (int) size);
    require (xml != nullptr, "written block does not parse");
    require (xml->getTagName() == "Parameters", "written root is not Parameters");

    int grids = 0;
    const juce::XmlElement* last = nullptr;

    for (auto* child : xml->getChildIterator())
    {
        last = child;
        grids += child->getTagName() == "GlitchGrid" ? 1 : 0;

        if (child->getTagName() != "PARAM")
            continue;

        if (auto* value = p.parameters.getRawParameterValue (child->getStringAttribute ("id")))
            require ((float) child->getDoubleAttribute ("value", std::nan ("")) == value->load(),
                     "a PARAM element does not hold its parameter's value");
    }

    require (grids == 1 && last != nullptr && last->getTagName() == "GlitchGrid",
             "written block lacks exactly one GlitchGrid as the last element");
}

void processOneBlock (RavokDistortionProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, samplesProcessed);

    for (int i = 0; i < samplesProcessed; ++i)
    {
        const auto s = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 55.0f * (float) i / (float) sampleRate);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, -s);
    }

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samplesProcessed; ++i)
            require (std::isfinite (buffer.getSample (ch, i)), "the output is not finite");

    require (p.currentStep.load() >= -1 && p.currentStep.load() <= 15, "currentStep outside -1 to 15");
    require (p.activeGlitches.load() >= 0 && p.activeGlitches.load() < 32, "activeGlitches outside 5 bits");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree starts a timer, which needs JUCE's message manager. It is never shut
    // down: at exit JUCE's own statics may already be gone.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto p = makeProcessor (true);
    p->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    checkParametersAndCells (*p);
    const auto restored = StateSnapshot::of (*p);

    juce::MemoryBlock written;
    p->getStateInformation (written);
    checkWrittenBlock (*p, written);

    // What we write reads back to the same state.
    auto again = makeProcessor (false); // state calls need no prepareToPlay
    again->setStateInformation (written.getData(), (int) written.getSize());
    require (StateSnapshot::of (*again) == restored, "the written block reads back to another state");

    processOneBlock (*p);
    return 0;
}
