# The shared-code target: every plug-in format, the tests and the tools link this code.
target_sources(NebriskTessit
    PRIVATE
        source/PluginProcessor.cpp
        source/PluginProcessorState.cpp
        source/dsp/Distortion.cpp
        source/PluginEditor.cpp)

target_include_directories(NebriskTessit PUBLIC source)

# Editor
target_sources(NebriskTessit
    PRIVATE
        source/look_and_feel/NebriskLookAndFeel.cpp
        source/components/GlitchGrid.cpp
        source/components/WaveformDisplay.cpp
        source/components/LevelMeter.cpp
        source/components/CRTOverlay.cpp
)
