# nebrisk-host and the programs it runs; also built for Windows (cmake/windows/Windows.cmake),
# where it hosts VST3 only.
if(WIN32)
    set(NEBRISK_HOST_LV2 0)
else()
    set(NEBRISK_HOST_LV2 1)
endif()

# The validation battery, compiled into each program that runs it against that program's JUCE:
# nebrisk-host's hosting build, or the shared code for the directly linked processor. It names
# the parameters by the plug-in's own IDs (source/params).
add_library(nebrisk-battery INTERFACE)
add_library(nebrisk::battery ALIAS nebrisk-battery)
target_sources(nebrisk-battery
    INTERFACE
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/host/Battery.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/host/LifecycleCases.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/host/AudioCases.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/host/StateCases.cpp)
target_include_directories(nebrisk-battery INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/source)
target_link_libraries(nebrisk-battery INTERFACE nebrisk::tool-common)

# nebrisk-host loads the built bundles through JUCE's own plug-in hosting. It compiles its own
# copy of the JUCE modules with hosting switched on, so it must not link the shared code; the
# directly linked processor it compares the bundles with runs in nebrisk-host-reference.
add_executable(nebrisk-host-reference
    tools/host/Reference.cpp
    tools/host/LinkedAccess.cpp)
nebrisk_use_shared_code(nebrisk-host-reference)
target_link_libraries(nebrisk-host-reference PRIVATE nebrisk::battery)

juce_add_console_app(nebrisk-host PRODUCT_NAME "nebrisk-host")
target_sources(nebrisk-host
    PRIVATE
        tools/host/Main.cpp
        tools/host/HostedAccess.cpp
        tools/host/Bench.cpp
        tools/host/PresetCheck.cpp
        tools/host/Inspect.cpp
        $<$<PLATFORM_ID:Windows>:${CMAKE_CURRENT_SOURCE_DIR}/tools/host/WindowsEditor.cpp>)
target_compile_definitions(nebrisk-host
    PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=${NEBRISK_HOST_LV2}
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0)
target_link_libraries(nebrisk-host
    PRIVATE
        nebrisk::battery
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
add_dependencies(nebrisk-host nebrisk-host-reference)
# The build writes the reference renderer beside nebrisk-host, where it looks when no installed
# copy is found (it compiles in no path of this tree).
get_target_property(nebrisk_host_dir nebrisk-host RUNTIME_OUTPUT_DIRECTORY)
set_target_properties(nebrisk-host-reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${nebrisk_host_dir}")
# validate fails a case in which the audio thread allocated, freed, locked or waited, in our
# code or in the format wrapper's.
# (Only Main.cpp is told, so that the JUCE modules compile as in any other build.)
if(TARGET nebrisk-audio-thread-guard)
    target_link_libraries(nebrisk-host PRIVATE nebrisk::audio-thread-guard)
    set_property(SOURCE tools/host/Main.cpp APPEND PROPERTY COMPILE_DEFINITIONS NEBRISK_AUDIO_THREAD_GUARD=1)
endif()

