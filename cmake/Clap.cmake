# The CLAP plug-in, on our own wrapper (source/formats/clap) over the shared code: one .clap
# module that exports clap_entry and nothing else.
find_package(Threads REQUIRED)
set(NEBRISK_CLAP_FOLDER "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/CLAP")
# The module's own sources; the CLAP test program compiles the same.
set(NEBRISK_CLAP_MODULE_SOURCES
    source/formats/clap/ClapEntry.cpp
    source/formats/clap/ClapInstance.cpp
    source/formats/clap/ClapParamsExtension.cpp
    source/formats/clap/ClapState.cpp
    source/formats/clap/ClapAudioPorts.cpp
    source/formats/clap/ClapGui.cpp
    source/formats/clap/ClapMisuse.cpp)
add_library(NebriskTessit_CLAP MODULE ${NEBRISK_CLAP_MODULE_SOURCES})
nebrisk_use_shared_code(NebriskTessit_CLAP)
set(nebrisk_clap_exports "${CMAKE_CURRENT_SOURCE_DIR}/source/formats/clap/exports.map")
set_target_properties(NebriskTessit_CLAP
    PROPERTIES
        OUTPUT_NAME NebriskTessit
        PREFIX ""
        SUFFIX ".clap"
        LIBRARY_OUTPUT_DIRECTORY "${NEBRISK_CLAP_FOLDER}"
        LINK_DEPENDS "${nebrisk_clap_exports}")
target_link_options(NebriskTessit_CLAP PRIVATE "LINKER:--version-script=${nebrisk_clap_exports}" "LINKER:--no-undefined")
set(NEBRISK_CLAP_FILE "$<TARGET_FILE:NebriskTessit_CLAP>")

# nebrisk-clap-host: the tests' CLAP host, on our CLAP declarations alone (no JUCE); not installed.
add_executable(nebrisk-clap-host
    tools/clap-host/main.cpp
    tools/clap-host/Options.cpp
    tools/clap-host/Session.cpp
    tools/clap-host/Editor.cpp
    tools/clap-host/TextChecks.cpp
    tools/clap-host/Host.cpp
    tools/clap-host/Events.cpp
    tools/clap-host/Streams.cpp
    tools/clap-host/Wav.cpp
    tools/common/WindowManagerAtoms.cpp)
target_include_directories(nebrisk-clap-host PRIVATE source/formats/clap tools/common)
find_package(X11 REQUIRED)
# XTest: the host's hand on the editor (a click, a drag), for the gestures the plug-in sends back.
if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "nebrisk-clap-host needs XTest's headers (Debian's libxtst-dev; scripts/install-deps.sh)")
endif()
target_link_libraries(nebrisk-clap-host
    PRIVATE ${CMAKE_DL_LIBS} Threads::Threads X11::X11 X11::Xtst juce::juce_recommended_warning_flags)
# Without sanitizers, the host counts what the plug-in's process does that it must not
# (tools/common/AudioThreadGuard), as the other real-time checks do.
if(NEBRISK_SANITIZE STREQUAL "")
    target_link_libraries(nebrisk-clap-host PRIVATE nebrisk::audio-thread-guard)
    target_include_directories(nebrisk-clap-host PRIVATE tools/common)
    target_compile_definitions(nebrisk-clap-host PRIVATE NEBRISK_CLAP_HOST_GUARD=1)
endif()
