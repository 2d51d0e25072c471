// nebrisk-lv2-turtle: writes the LV2 bundle's Turtle files from the port table the plug-in
// compiles too, at build time (nothing is loaded from the built plug-in).
#include "formats/lv2/Lv2Turtle.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 7)
    {
        std::cerr << "usage: nebrisk-lv2-turtle BUNDLE BINARY NAME MAKER HOMEPAGE VERSION\n";
        return 2;
    }

    const nebrisk::lv2::BundleInfo info{argv[2], argv[3], argv[4], argv[5], argv[6]};
    const auto error =
        nebrisk::lv2::writeBundleTurtle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), info);

    if (error.isNotEmpty())
    {
        std::cerr << "nebrisk-lv2-turtle: " << error << "\n";
        return 1;
    }

    return 0;
}
