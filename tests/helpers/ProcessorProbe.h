#pragma once

#include "PluginProcessor.h"

/** Read access to the processor's audio-thread state, for tests only. */
struct ProcessorProbe
{
    RavokDistortionProcessor& p;

    double sampleRate() const { return p.currentSampleRate; }
    double stepSampleCounter() const { return p.stepSampleCounter; }
    double samplesPerStep() const { return p.samplesPerStep; }
    int stepIndex() const { return p.stepIndex; }
    double currentBpm() const { return p.currentBpm; }
    int captureWritePos() const { return p.captureWritePos; }
    float capture (int channel, int slot) const { return p.captureBuffer[channel][slot]; }
    int stutterReadPos() const { return p.stutterReadPos; }
    int stutterLength() const { return p.stutterLength; }
    float tapeSpeed() const { return p.tapeSpeed; }
    float tapePosition() const { return p.tapePosition; }
    float crushBits() const { return p.crushBits; }
    int reverseReadPos() const { return p.reverseReadPos; }
    int gateCounter() const { return p.gateCounter; }
    bool gateOpen() const { return p.gateOpen; }
    int gatePeriod() const { return p.gatePeriod; }
    int scopeWritePos() const { return p.scopeWritePos; }

    void setCrushBits (float bits) { p.crushBits = bits; }
    void setGatePeriod (int period) { p.gatePeriod = period; }
};
