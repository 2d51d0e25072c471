#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "dsp/BlockOps.h"
#include "dsp/Distortion.h"
#include "dsp/NonFinite.h"
#include "dsp/StepClock.h"
#include "params/ParameterIds.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <cmath>

const char* const RavokDistortionProcessor::glitchNames[numGlitchRows] = {"STUTTER", "TAPE STOP", "CRUSH", "REVERSE",
                                                                          "GATE"};

namespace params = nebrisk::params;

//==============================================================================
RavokDistortionProcessor::RavokDistortionProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout())
{
    for (auto& value : scopeBuffer)
        value.store (0.0f);

    for (auto& row : glitchPattern)
        for (auto& cell : row)
            cell.store (0);
}

RavokDistortionProcessor::~RavokDistortionProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout RavokDistortionProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout;

    for (const auto& info : params::parameterTable)
    {
        const juce::ParameterID id{info.id, 1};

        switch (info.kind)
        {
            case params::Kind::continuous:
                layout.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, info.name, juce::NormalisableRange<float> (info.minimum, info.maximum, info.step, info.skew),
                    info.defaultValue));
                break;
            case params::Kind::choice:
                layout.push_back (std::make_unique<juce::AudioParameterChoice> (
                    id, info.name, params::choiceLabels (info), (int) info.defaultValue));
                break;
            case params::Kind::toggle:
                layout.push_back (
                    std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue >= 0.5f));
                break;
        }
    }

    return {layout.begin(), layout.end()};
}

//==============================================================================
const juce::String RavokDistortionProcessor::getName() const
{
    return "Nebrisk Tessit";
}
double RavokDistortionProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool RavokDistortionProcessor::acceptsMidi() const
{
    return false;
}
bool RavokDistortionProcessor::producesMidi() const
{
    return false;
}
bool RavokDistortionProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* RavokDistortionProcessor::createEditor()
{
    return new RavokDistortionEditor (*this);
}
bool RavokDistortionProcessor::hasEditor() const
{
    return true;
}

int RavokDistortionProcessor::getNumPrograms()
{
    return 1;
}
int RavokDistortionProcessor::getCurrentProgram()
{
    return 0;
}
void RavokDistortionProcessor::setCurrentProgram (int) {}
// Hosts list the one program by name; an empty one shows as a blank entry.
const juce::String RavokDistortionProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}
void RavokDistortionProcessor::changeProgramName (int, const juce::String&) {}

bool RavokDistortionProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

void RavokDistortionProcessor::setRandomSeed (juce::int64 seed)
{
    glitchStage.setRandomSeed (seed);
}

float RavokDistortionProcessor::chaosAmount()
{
    return parameterValues.glitchChaos() / 100.0f;
}

//==============================================================================
void RavokDistortionProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto preparedSize = std::max (1, samplesPerBlock);

    currentSampleRate = sampleRate;
    // The oversampler's tiny states are cleared on a grid of 512 samples, not at the end of each
    // block: a render is then the same to the bit at any block size, one sample included, and
    // equal to what blocks of 512 (nebrisk-render's) always gave.
    oversampling.setSnapInterval (512);
    oversampling.initProcessing ((size_t) preparedSize);
    scopeWritePos = 0;

    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32) preparedSize, 1};
    filterL.prepare (spec);
    filterR.prepare (spec);
    glitchStage.prepare (spec);
    currentBpm = 120.0;
    samplesPerStep = sampleRate * 60.0 / 480.0;
    stepTimeline.reset (nebrisk::stepclock::safeSamplesPerStep (sampleRate, currentBpm));

    dryBuffer.setSize (2, preparedSize);
    preparedBlockSize = preparedSize;
}

void RavokDistortionProcessor::releaseResources()
{
    oversampling.reset();
    filterL.reset();
    filterR.reset();
}

void RavokDistortionProcessor::clearSignalState() noexcept
{
    oversampling.reset();
    filterL.reset();
    filterR.reset();
    glitchStage.reset();
}

void RavokDistortionProcessor::restartPlayback() noexcept
{
    clearSignalState();
    stepTimeline.reset (nebrisk::stepclock::safeSamplesPerStep (currentSampleRate, currentBpm));
    currentStep.store (-1);
}

//==============================================================================
void RavokDistortionProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The oversampler holds two channels and blocks of the prepared size: a longer block is
    // processed in pieces, and any channel past the second is left as it came.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    // A play head that answers nothing is a host without a transport, as no play head is: the
    // own clock runs on at the last tempo a host gave, until a position comes back.
    juce::AudioPlayHead::PositionInfo position;
    const auto* hostPlayHead = getPlayHead();

    if (hostPlayHead != nullptr)
        if (const auto answer = hostPlayHead->getPosition())
            position = *answer;

    if (preparedBlockSize <= 0)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        nebrisk::nonfinite::scrub (buffer.getWritePointer (ch), numSamples);

    updateStepPosition (position, numSamples);

    int start = 0;

    do
    {
        const auto length = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (piece);
        start += length;
    } while (start < numSamples);
}

void RavokDistortionProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // One snapshot per block, no smoothing; every value finite and in range.
    const auto snapshot = parameterValues.read();
    const auto drive = snapshot.drive;
    const auto mix = snapshot.mix / 100.0f;
    const auto outputDb = snapshot.output;
    const auto mode = (int) snapshot.mode;
    const auto cutoff = snapshot.filterCutoff;
    const auto reso = snapshot.filterReso;
    const auto filterType = (int) snapshot.filterType;

    const auto driveGain = juce::Decibels::decibelsToGain (drive * 0.6f);
    const auto outputGain = juce::Decibels::decibelsToGain (outputDb);
    const auto crushLevels = nebrisk::distortion::crushLevelsForDrive (drive);

    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    // Drive at four times the rate.
    if (numSamples > 0 && numChannels > 0)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        auto oversampled = oversampling.processSamplesUp (block);
        const auto distortionMode = (nebrisk::distortion::Mode) juce::jlimit (0, 3, mode);

        for (size_t ch = 0; ch < oversampled.getNumChannels(); ++ch)
            nebrisk::distortion::process (distortionMode, oversampled.getChannelPointer (ch),
                                          (int) oversampled.getNumSamples(), driveGain, crushLevels);

        oversampling.processSamplesDown (block);
    }

    // Filter at the base rate, then mix with the undelayed dry copy and apply the output gain,
    // in one pass; the input levels are read from the dry copy on the way. At low sample rates
    // the top of the cutoff range lies above Nyquist, where the filter is no longer stable, so
    // it stays just below. Finite input can still overflow (a huge sample times the drive
    // gain): then the state that would keep the fault alive is cleared, and the block is
    // silenced.
    bool overflowed = false;

    if (numChannels >= 2)
    {
        using FilterType = juce::dsp::StateVariableTPTFilterType;
        const auto type =
            filterType == 1 ? FilterType::highpass : (filterType == 2 ? FilterType::bandpass : FilterType::lowpass);
        const auto safeCutoff = std::min (cutoff, (float) (currentSampleRate * 0.49));
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        nebrisk::blockops::StereoMixer mixer (left, right, dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1),
                                              mix, outputGain);
        for (auto* filter : {&filterL, &filterR})
        {
            filter->setType (type);
            filter->setCutoffFrequency (safeCutoff);
            filter->setResonance (reso);
        }

        // Left then right through the filters, each pair straight into the mix.
        for (int i = 0; i < numSamples; ++i)
            mixer (i, filterL.processSample (0, left[i]), filterR.processSample (0, right[i]));

        const auto levels = mixer.inputLevels (numSamples);
        inputLevelL.store (levels.left);
        inputLevelR.store (levels.right);
        overflowed = mixer.foundNonFinite();
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            overflowed |= nebrisk::blockops::mixAndScrub (buffer.getWritePointer (ch), dryBuffer.getReadPointer (ch),
                                                          numSamples, mix, outputGain);
    }

    if (overflowed)
        recoverFromOverflow (buffer);

    runGlitchStage (juce::dsp::AudioBlock<float> (buffer));

    if (numChannels >= 2)
    {
        const auto levels = nebrisk::blockops::rms (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples);
        outputLevelL.store (levels.left);
        outputLevelR.store (levels.right);
    }

    publishScope (buffer);
}

void RavokDistortionProcessor::recoverFromOverflow (juce::AudioBuffer<float>& buffer)
{
    oversampling.reset();
    filterL.reset();
    filterR.reset();
    buffer.clear();
}

void RavokDistortionProcessor::publishScope (const juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    // Samples that a later sample of the same block would overwrite are skipped: the ring
    // ends the block exactly as if every sample had been stored.
    static_assert ((scopeSize & (scopeSize - 1)) == 0, "the ring index wraps with a mask");
    const auto numSamples = buffer.getNumSamples();
    const auto first = std::max (0, numSamples - scopeSize);
    const auto count = numSamples - first;
    auto pos = (scopeWritePos + first) & (scopeSize - 1);

    // The channel average first, in a loop the compiler vectorises; the sum starts from 0.0f
    // as a plain per-sample sum would, so a -0.0 input stays +0.0. Then one store per value.
    float values[scopeSize];
    const auto channelCount = (float) numChannels;

    if (numChannels == 2)
    {
        const auto* left = buffer.getReadPointer (0, first);
        const auto* right = buffer.getReadPointer (1, first);

        for (int i = 0; i < count; ++i)
            values[i] = ((0.0f + left[i]) + right[i]) / channelCount;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += buffer.getSample (ch, first + i);

            values[i] = sum / channelCount;
        }
    }

    for (int i = 0; i < count; ++i)
    {
        scopeBuffer[(size_t) pos].store (values[i]);
        pos = (pos + 1) & (scopeSize - 1);
    }

    scopeWritePos = pos;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavokDistortionProcessor();
}
