# Command-line tools link the same shared code as the plug-ins.

# What the tools and the tests share besides the plug-in's code: the noise they feed it
# (Noise.h, which takes its JUCE module from whoever includes it) and the window-manager atoms
# a bare X server lacks.
add_library(nebrisk-tool-common STATIC tools/common/WindowManagerAtoms.cpp)
add_library(nebrisk::tool-common ALIAS nebrisk-tool-common)
target_include_directories(nebrisk-tool-common PUBLIC tools/common)
target_link_libraries(nebrisk-tool-common PRIVATE ${CMAKE_DL_LIBS} juce::juce_recommended_warning_flags)

# The audio-thread guard (malloc, operator new, locks and waits counted inside processBlock), for
# the programs that check real-time safety. It replaces those functions for the whole program,
# as the sanitizers do themselves, so it exists only without them.
if(NEBRISK_SANITIZE STREQUAL "")
    add_library(nebrisk-audio-thread-guard OBJECT tools/common/AudioThreadGuard.cpp)
    add_library(nebrisk::audio-thread-guard ALIAS nebrisk-audio-thread-guard)
    target_link_libraries(nebrisk-audio-thread-guard
        PUBLIC ${CMAKE_DL_LIBS}
        PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    # Exported, the replacements are what a loaded plug-in bundle calls as well.
    set(nebrisk_guard_exports "${CMAKE_CURRENT_SOURCE_DIR}/tools/common/AudioThreadGuard.exports")
    target_link_options(nebrisk-audio-thread-guard INTERFACE "LINKER:--dynamic-list=${nebrisk_guard_exports}")
    set_property(TARGET nebrisk-audio-thread-guard APPEND PROPERTY INTERFACE_LINK_DEPENDS "${nebrisk_guard_exports}")
endif()

add_executable(nebrisk-render
    tools/render/main.cpp
    tools/render/RenderOptions.cpp
    tools/render/PresetLibrary.cpp)
nebrisk_use_shared_code(nebrisk-render)
target_include_directories(nebrisk-render PRIVATE tools/common)

add_executable(nebrisk-bench tools/bench/main.cpp)
nebrisk_use_shared_code(nebrisk-bench)
target_link_libraries(nebrisk-bench PRIVATE nebrisk::tool-common)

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
        tools/host/PresetCheck.cpp)
target_compile_definitions(nebrisk-host
    PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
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

# --version prints the project's version (help2man reads it for the manual pages).
foreach(tool nebrisk-render nebrisk-bench nebrisk-host)
    target_compile_definitions(${tool} PRIVATE NEBRISK_VERSION="${PROJECT_VERSION}")
endforeach()

