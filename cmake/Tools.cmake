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

# The parameter table as JSON, for the scripts' tests; not installed.
add_executable(nebrisk-param-table tools/params/main.cpp)
nebrisk_use_shared_code(nebrisk-param-table)

add_executable(nebrisk-bench tools/bench/main.cpp)
nebrisk_use_shared_code(nebrisk-bench)
target_link_libraries(nebrisk-bench PRIVATE nebrisk::tool-common)

include(cmake/Host.cmake)

# --version prints the project's version (help2man reads it for the manual pages).
foreach(tool nebrisk-render nebrisk-bench nebrisk-host)
    target_compile_definitions(${tool} PRIVATE NEBRISK_VERSION="${PROJECT_VERSION}")
endforeach()

