/*
 * Gives tests reach into the processor's audio-thread fields: sample rate, tempo, step timeline,
 * glitch-stage capture, stutter, tape, crush, reverse and gate state, and the scope write
 * position. Two setters write the glitch stage's crush bits and gate period directly. The probe
 * holds only a reference, so the processor must outlive it.
 */
#pragma once

#include "PluginProcessor.h"

/** Read access to the processor's audio-thread state, for tests only. */
struct ProcessorProbe
{
    RavokDistortionProcessor& p;

    double sampleRate() const { return p.currentSampleRate; }
    double stepSampleCounter() const { return p.stepTimeline.samplesIntoStep(); }
    double samplesPerStep() const { return p.samplesPerStep; }
    int stepIndex() const { return p.stepTimeline.stepIndex(); }
    double currentBpm() const { return p.currentBpm; }
    int captureWritePos() const { return p.glitchStage.captureWritePos; }
    /* The caller keeps channel and slot inside the capture buffer; nothing here checks them. */
    float capture (int channel, int slot) const { return p.glitchStage.captureBuffer[channel][slot]; }
    int stutterReadPos() const { return p.glitchStage.stutterReadPos; }
    int stutterLength() const { return p.glitchStage.stutterLength; }
    float tapeSpeed() const { return p.glitchStage.tapeSpeed; }
    float tapePosition() const { return p.glitchStage.tapePosition; }
    float crushBits() const { return p.glitchStage.crushBits; }
    int reverseReadPos() const { return p.glitchStage.reverseReadPos; }
    int gateCounter() const { return p.glitchStage.gateCounter; }
    bool gateOpen() const { return p.glitchStage.gateOpen; }
    int gatePeriod() const { return p.glitchStage.gatePeriod; }
    int scopeWritePos() const { return p.scopeWritePos; }

    /* These writes go straight into the glitch stage, not through the parameter tree. */
    void setCrushBits (float bits) { p.glitchStage.crushBits = bits; }
    void setGatePeriod (int period) { p.glitchStage.gatePeriod = period; }
};
