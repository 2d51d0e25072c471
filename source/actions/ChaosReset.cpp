#include "ChaosReset.h"

#include "PluginProcessor.h"
#include "params/ParameterIds.h"

#include <array>

namespace nebrisk::actions
{
namespace
{
namespace ids = nebrisk::params;

// The six continuous parameters and the two menus, in the order their values are drawn.
constexpr std::array<const char*, 6> continuousIds{ids::drive,        ids::mix,        ids::output,
                                                   ids::filterCutoff, ids::filterReso, ids::glitchChaos};
constexpr std::array<const char*, 2> menuIds{ids::mode, ids::filterType};

juce::RangedAudioParameter* parameterFor (RavokDistortionProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr); // every ID here is one of the processor's
    return parameter;
}

/** Begin and end of one change gesture around all eight parameters. */
class ScopedChangeGestures
{
public:
    explicit ScopedChangeGestures (RavokDistortionProcessor& p)
    {
        for (const auto* id : continuousIds)
            add (parameterFor (p, id));

        for (const auto* id : menuIds)
            add (parameterFor (p, id));

        for (size_t i = 0; i < count; ++i)
            params[i]->beginChangeGesture();
    }

    ~ScopedChangeGestures()
    {
        for (size_t i = 0; i < count; ++i)
            params[i]->endChangeGesture();
    }

private:
    void add (juce::RangedAudioParameter* parameter)
    {
        if (parameter != nullptr)
            params[count++] = parameter;
    }

    std::array<juce::RangedAudioParameter*, continuousIds.size() + menuIds.size()> params{};
    size_t count = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedChangeGestures)
};
} // namespace

void runChaos (RavokDistortionProcessor& p, juce::Random& random)
{
    p.pattern.fillRandomly (random);
    p.announcePatternEdit();

    // Where each continuous parameter may land: start and length of its interval, in the
    // order of continuousIds.
    static constexpr std::array<std::pair<float, float>, continuousIds.size()> intervals{{
        {10.0f, 80.0f},
        {50.0f, 50.0f},
        {-12.0f, 15.0f},
        {200.0f, 14800.0f},
        {0.5f, 4.5f},
        {20.0f, 70.0f},
    }};

    const ScopedChangeGestures gestures (p);

    // The straight proportion of the range, not convertTo0to1: skewed ranges land off the interval.
    for (size_t i = 0; i < continuousIds.size(); ++i)
    {
        if (auto* param = parameterFor (p, continuousIds[i]))
        {
            const auto v = intervals[i].first + intervals[i].second * random.nextFloat();
            const auto& range = param->getNormalisableRange();
            param->setValueNotifyingHost ((v - range.start) / (range.end - range.start));
        }
    }

    for (const auto* id : menuIds)
        if (auto* param = parameterFor (p, id))
            param->setValueNotifyingHost (random.nextFloat());
}

void runReset (RavokDistortionProcessor& p)
{
    p.pattern.clear();
    p.announcePatternEdit();

    const ScopedChangeGestures gestures (p);

    for (const auto* id : continuousIds)
        if (auto* param = parameterFor (p, id))
            param->setValueNotifyingHost (0.5f);

    for (const auto* id : menuIds)
        if (auto* param = parameterFor (p, id))
            param->setValueNotifyingHost (0.0f);
}
} // namespace nebrisk::actions
