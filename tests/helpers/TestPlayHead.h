#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A host play head whose answer a test sets before each block; `hasPosition` false
    answers "no position", as some hosts do while busy. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        return info;
    }

    void playAt (double ppq, double bpm = 120.0)
    {
        info = {};
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
    }

    void stoppedWithTempo (double bpm)
    {
        info = {};
        info.setBpm (bpm);
    }
};
