# The shared-code target: every plug-in format, the tests and the tools link this code.
target_sources(NebriskTessit
    PRIVATE
        source/PluginProcessor.cpp
        source/PluginProcessorGlitch.cpp
        source/PluginProcessorState.cpp
        source/PluginProcessorHost.cpp
        source/glitch/GlitchPattern.cpp
        source/glitch/GlitchStage.cpp
        source/params/ParameterSnapshot.cpp
        source/state/StateGuards.cpp
        source/dsp/Distortion.cpp
        source/dsp/StepTimeline.cpp
        source/dsp/Oversampler.cpp
        source/PluginEditor.cpp
        source/actions/ChaosReset.cpp)

# What format wrappers of our own share (source/formats/common), and the LV2 wrapper's pieces
# that tests and tools reach too; the LV2 module adds its two entry points (cmake/Lv2.cmake).
# Linux only: the Windows build makes the VST3 and the app through JUCE's own clients.
if(NOT WIN32)
    target_sources(NebriskTessit
        PRIVATE
            source/formats/common/DecimalText.cpp
            source/formats/common/HostValueBridge.cpp
            source/formats/common/ProcessRunner.cpp
            source/formats/common/JuceRuntime.cpp
            source/formats/common/EditorHost.cpp
            source/formats/common/FormatCore.cpp
            source/formats/lv2/Lv2Instance.cpp
            source/formats/lv2/Lv2Numbers.cpp
            source/formats/lv2/Lv2PlayHead.cpp
            source/formats/lv2/Lv2PositionAdapter.cpp
            source/formats/lv2/Lv2StateText.cpp
            source/formats/lv2/Lv2Turtle.cpp
            source/formats/clap/ClapParams.cpp
            source/formats/clap/ClapOutEvents.cpp
            source/formats/clap/ClapPlayHead.cpp)
endif()

target_include_directories(NebriskTessit PUBLIC source)

# Editor
target_sources(NebriskTessit
    PRIVATE
        source/look_and_feel/NebriskLookAndFeel.cpp
        source/components/GlitchGrid.cpp
        source/components/WaveformDisplay.cpp
        source/components/LevelMeter.cpp
        source/components/CRTOverlay.cpp
        source/scale/EditorScale.cpp
)

# The drive loops convert floats to ints under a condition; without trapping maths the
# compiler may do that for whole vectors. Nothing here reads floating-point exception flags.
set_source_files_properties(source/dsp/Distortion.cpp PROPERTIES COMPILE_OPTIONS "-fno-trapping-math")
