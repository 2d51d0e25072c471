# The CLAP build, through free-audio's clap-juce-extensions (vendored under third_party/). Its
# own CMake project must not be the top level: it would then fetch JUCE and build its examples.
add_subdirectory(third_party/clap-juce-extensions EXCLUDE_FROM_ALL)

# The choices (Mode, Filter Type) reach CLAP hosts as their index range 0..N rather than
# JUCE's 0..1; the wrapper flags only on/off parameters as stepped.
clap_juce_extensions_plugin(TARGET NebriskTessit
    CLAP_ID "example.nebrisk.tessit"
    CLAP_FEATURES audio-effect distortion stereo mono
    CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE)

get_target_property(NEBRISK_CLAP_FILE NebriskTessit_CLAP JUCE_PLUGIN_ARTEFACT_FILE)
