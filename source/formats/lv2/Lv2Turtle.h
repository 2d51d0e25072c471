#pragma once

#include <juce_core/juce_core.h>

/** The LV2 bundle's Turtle files, written from the port table (Lv2Ports.h) and the parameter
    table at build time by nebrisk-lv2-turtle. Numbers are written without the locale, as the
    shortest text that reads back as the same float. */
namespace nebrisk::lv2
{
struct BundleInfo
{
    juce::String binary;   // the plug-in's file name inside the bundle
    juce::String name;     // the name hosts show
    juce::String maker;    // the maker's name
    juce::String homepage; // the maker's web site
    juce::String version;  // major.minor.micro
};

juce::String manifestTurtle (const BundleInfo&);
juce::String pluginTurtle (const BundleInfo&);
juce::String uiTurtle (const BundleInfo&);

/** A float as Turtle reads it back exactly: "0.707", "20000.0". */
juce::String turtleNumber (float);

/** Writes the three files into the bundle folder; an error message, or empty. */
juce::String writeBundleTurtle (const juce::File& bundle, const BundleInfo&);
} // namespace nebrisk::lv2
