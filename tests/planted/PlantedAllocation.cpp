// A plug-in built only for the audio-thread guard's test: every block it allocates and frees
// with operator new and delete from inside its own bundle, as JUCE 7.0.5's VST3 wrapper did.
// nebrisk-host must see that in both formats, or a clean report on the shipped bundles proves nothing.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class PlantedAllocationProcessor final : public juce::AudioProcessor
{
public:
    PlantedAllocationProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // The battery automates parameters: one it can set.
        addParameter (new juce::AudioParameterFloat ({"gain", 1}, "Gain", 0.0f, 1.0f, 1.0f));
    }

    using AudioProcessor::processBlock;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // volatile: the compiler may not drop the pair as unused.
        float* volatile scratch = new float[(size_t) buffer.getNumSamples() + 1];
        delete[] scratch;
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() &&
               layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet();
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlantedAllocationProcessor();
}
