// A plug-in built only to prove the battery and the audio-thread guard: clean, it keeps every
// rule nebrisk-host validate checks; with NEBRISK_PLANTED_FAULT set it breaks exactly one, so each
// case is shown to fail on the fault it exists for (a clean report on the shipped bundles proves
// nothing from a case that never failed). The variable is read when an instance is made.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
enum class Fault
{
    none,
    allocation,        // allocates and frees in every block, as JUCE 7.0.5's VST3 wrapper did
    emptyProgramName,  // the second program has no name
    editorGrows,       // each editor opens 10 pixels wider than the one before
    ignoresHostScale,  // the editor keeps its size whatever scale the host gives
    oddBlockNaN,       // blocks of odd length come out as NaN
    oversizedBlockNaN, // a block longer than the prepared size comes out as NaN
    preparesOnce,      // only the first prepareToPlay sizes the plug-in
    automationJump,    // a parameter jump of more than half its range blows up the block
    dropsRestore,      // a restore while prepared (audio running) is dropped
    acceptsAnyLayout,  // accepts any layout, but fills channels past the second with NaN
    bypassSilences     // the host's bypass silences instead of passing the input
};

Fault faultFromEnvironment()
{
    const juce::String name (std::getenv ("NEBRISK_PLANTED_FAULT"));
    const std::pair<const char*, Fault> names[] = {
        {"allocation", Fault::allocation},        {"emptyProgramName", Fault::emptyProgramName},
        {"editorGrows", Fault::editorGrows},      {"ignoresHostScale", Fault::ignoresHostScale},
        {"oddBlockNaN", Fault::oddBlockNaN},      {"oversizedBlockNaN", Fault::oversizedBlockNaN},
        {"preparesOnce", Fault::preparesOnce},    {"automationJump", Fault::automationJump},
        {"dropsRestore", Fault::dropsRestore},    {"acceptsAnyLayout", Fault::acceptsAnyLayout},
        {"bypassSilences", Fault::bypassSilences}};

    for (const auto& [text, fault] : names)
        if (name == text)
            return fault;

    return Fault::none;
}

std::atomic<int> editorsMade{0};

class PlantedEditor final : public juce::AudioProcessorEditor
{
public:
    PlantedEditor (juce::AudioProcessor& p, int width, bool ignoreScale)
        : AudioProcessorEditor (p)
        , ignoresScale (ignoreScale)
    {
        setSize (width, 300);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgreen); }

    void setScaleFactor (float scale) override
    {
        if (!ignoresScale)
            AudioProcessorEditor::setScaleFactor (scale);
    }

private:
    const bool ignoresScale;
};

class PlantedProcessor final : public juce::AudioProcessor
{
public:
    PlantedProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , fault (faultFromEnvironment())
    {
        addParameter (gain = new juce::AudioParameterFloat ({"gain", 1}, "Gain", 0.0f, 1.0f, 1.0f));
    }

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    void prepareToPlay (double, int samplesPerBlock) override
    {
        if (fault != Fault::preparesOnce || preparedSize == 0)
            preparedSize = samplesPerBlock;

        lastGain = gain->get();
        prepared = true;
    }

    void releaseResources() override { prepared = false; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto numSamples = buffer.getNumSamples();

        if (fault == Fault::allocation)
        {
            // volatile: the compiler may not drop the pair as unused.
            float* volatile scratch = new float[(size_t) numSamples + 1];
            delete[] scratch;
        }

        const auto g = gain->get();
        const auto blowsUp =
            (fault == Fault::oddBlockNaN && numSamples % 2 == 1) ||
            ((fault == Fault::oversizedBlockNaN || fault == Fault::preparesOnce) && numSamples > preparedSize) ||
            (fault == Fault::automationJump && std::abs (g - lastGain) > 0.5f);
        lastGain = g;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (blowsUp || ch >= 2)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), std::numeric_limits<float>::quiet_NaN(),
                                                   numSamples);
            else
                buffer.applyGain (ch, 0, numSamples, 0.5f * g);
        }
    }

    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (fault == Fault::bypassSilences)
            buffer.clear();
        else
            AudioProcessor::processBlockBypassed (buffer, midi);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();

        if (fault == Fault::acceptsAnyLayout)
            return in == out && !out.isDisabled();

        return in == out && (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono());
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override
    {
        const auto made = editorsMade.fetch_add (1);
        return new PlantedEditor (*this, fault == Fault::editorGrows ? 400 + 10 * made : 400,
                                  fault == Fault::ignoresHostScale);
    }

    int getNumPrograms() override { return 2; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override { program = juce::jlimit (0, 1, index); }

    const juce::String getProgramName (int index) override
    {
        if (index == 1)
            return fault == Fault::emptyProgramName ? juce::String() : juce::String ("Quiet");

        return "Default";
    }

    void changeProgramName (int, const juce::String&) override {}

    // The state in the shape the battery edits: <PARAM id=... value=.../> children.
    void getStateInformation (juce::MemoryBlock& block) override
    {
        juce::XmlElement xml ("PlantedState");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "gain");
        param->setAttribute ("value", (double) gain->get());
        copyXmlToBinary (xml, block);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (fault == Fault::dropsRestore && prepared)
            return;

        if (auto xml = getXmlFromBinary (data, size))
            if (auto* param = xml->getChildByAttribute ("id", "gain"))
                *gain = (float) param->getDoubleAttribute ("value", 1.0);
    }

private:
    const Fault fault;
    juce::AudioParameterFloat* gain = nullptr;
    int preparedSize = 0;
    float lastGain = 1.0f;
    int program = 0;
    std::atomic<bool> prepared{false};
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlantedProcessor();
}
