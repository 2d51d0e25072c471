#pragma once

#include "PluginProcessor.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

/** Everything a saved state holds: each parameter's plain value (host order) and every cell.
    Plain C++ (no GoogleTest), so the fuzz target can use it too. */
struct StateSnapshot
{
    static constexpr int numParameters = nebrisk::params::numParameters;
    using Params = std::array<float, numParameters>;

    Params params{};
    std::array<std::array<int, RavokDistortionProcessor::numSteps>, RavokDistortionProcessor::numGlitchRows> cells{};

    static StateSnapshot of (RavokDistortionProcessor& p)
    {
        StateSnapshot s;
        const auto& all = p.getParameters();

        for (int i = 0; i < numParameters && i < all.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
                s.params[(size_t) i] = p.parameters.getRawParameterValue (ranged->getParameterID())->load();

        for (int row = 0; row < RavokDistortionProcessor::numGlitchRows; ++row)
            for (int step = 0; step < RavokDistortionProcessor::numSteps; ++step)
                s.cells[(size_t) row][(size_t) step] = p.glitchPattern[row][step].load();

        return s;
    }

    bool operator== (const StateSnapshot& other) const { return params == other.params && cells == other.cells; }
    bool operator!= (const StateSnapshot& other) const { return !operator== (other); }

    /** Equal cells, and parameters equal within a tolerance relative to each value. */
    bool nearlyEquals (const StateSnapshot& other, float tolerance = 1.0e-5f) const
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (std::abs (params[i] - other.params[i]) > tolerance * std::max (1.0f, std::abs (params[i])))
                return false;

        return cells == other.cells;
    }

    std::string describe() const
    {
        juce::String text ("params");

        for (auto v : params)
            text << " " << v;

        for (const auto& row : cells)
        {
            text << " |";

            for (auto c : row)
                text << " " << c;
        }

        return text.toStdString();
    }
};

/** A state block in JUCE's envelope around the given XML text: magic, length, text, zero byte.
    declaredLength replaces the length field when it is not negative. */
inline juce::MemoryBlock wrapStateText (const std::string& text, juce::int64 declaredLength = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) (juce::uint32) (declaredLength >= 0 ? declaredLength : (juce::int64) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
