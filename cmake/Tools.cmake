# Command-line tools link the same shared code as the plug-ins.

add_executable(nebrisk-render
    tools/render/main.cpp
    tools/render/RenderOptions.cpp
    tools/render/PresetLibrary.cpp)
nebrisk_use_shared_code(nebrisk-render)

add_executable(nebrisk-bench tools/bench/main.cpp)
nebrisk_use_shared_code(nebrisk-bench)
# nebrisk-host loads the built bundles through JUCE's own plug-in hosting. It compiles its own
# copy of the JUCE modules with hosting switched on, so it must not link the shared code; the
# directly linked processor it compares the bundles with runs in nebrisk-host-reference.
set(NEBRISK_BATTERY_SOURCES
    tools/host/Battery.cpp
    tools/host/LifecycleCases.cpp
    tools/host/AudioCases.cpp
    tools/host/StateCases.cpp)

add_executable(nebrisk-host-reference
    tools/host/Reference.cpp
    tools/host/LinkedAccess.cpp
    ${NEBRISK_BATTERY_SOURCES})
nebrisk_use_shared_code(nebrisk-host-reference)

juce_add_console_app(nebrisk-host PRODUCT_NAME "nebrisk-host")
target_sources(nebrisk-host
    PRIVATE
        tools/host/Main.cpp
        tools/host/HostedAccess.cpp
        tools/host/Bench.cpp
        tools/host/PresetCheck.cpp
        ${NEBRISK_BATTERY_SOURCES})
# Header-only pieces of the plug-in's own code (the pattern's saved encoding).
target_include_directories(nebrisk-host PRIVATE source)
target_compile_definitions(nebrisk-host
    PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        NEBRISK_HOST_REFERENCE="$<TARGET_FILE:nebrisk-host-reference>")
target_link_libraries(nebrisk-host
    PRIVATE
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
add_dependencies(nebrisk-host nebrisk-host-reference)

# --version prints the project's version (help2man reads it for the manual pages).
foreach(tool nebrisk-render nebrisk-bench nebrisk-host)
    target_compile_definitions(${tool} PRIVATE NEBRISK_VERSION="${PROJECT_VERSION}")
endforeach()
