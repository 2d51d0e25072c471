# The LV2 plug-in, on our own wrapper (source/formats/lv2) over the shared code: a module in the
# bundle folder JUCE's LV2 format used, whose Turtle files nebrisk-lv2-turtle writes from the
# port table the module compiles too.

# Debian's LV2 headers (lv2-dev). JUCE puts its own copy on every include path of
# juce_audio_processors; a folder of the build tree that links to Debian's comes first.
find_path(NEBRISK_LV2_INCLUDE_DIR lv2/atom/atom.h PATHS /usr/include NO_DEFAULT_PATH)
if(NOT NEBRISK_LV2_INCLUDE_DIR)
    message(FATAL_ERROR "LV2 headers not found: install Debian's lv2-dev (scripts/install-deps.sh run)")
endif()
set(NEBRISK_LV2_HEADERS "${CMAKE_CURRENT_BINARY_DIR}/debian-lv2")
file(MAKE_DIRECTORY "${NEBRISK_LV2_HEADERS}")
file(CREATE_LINK "${NEBRISK_LV2_INCLUDE_DIR}/lv2" "${NEBRISK_LV2_HEADERS}/lv2" SYMBOLIC)
target_include_directories(NebriskTessit BEFORE PUBLIC "${NEBRISK_LV2_HEADERS}")

# The JUCE runtime (source/formats/common/JuceRuntime.cpp) uses JUCE's own message thread for
# plug-ins on Linux, and its event loop's file descriptors (which the CLAP editor hands to a host
# that polls them), neither of them public API: a JUCE without them fails here, not in a host.
# Each argument after the file is one text the file must hold (read through ARGV, since a text
# may hold a semicolon).
function(nebrisk_require_juce_text file)
    file(READ "${file}" text)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 1 ${last})
        string(FIND "${text}" "${ARGV${i}}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "JUCE runtime: '${ARGV${i}}' is not in ${file}; this JUCE differs from 7.0.5 "
                                "(see source/formats/common/JuceRuntime.h)")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

get_target_property(nebrisk_juce_modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
nebrisk_require_juce_text("${nebrisk_juce_modules_dir}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h"
    "bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);"
    "class MessageThread : public Thread" "class HostDrivenEventLoop" "void processPendingEvents()")
nebrisk_require_juce_text("${nebrisk_juce_modules_dir}/juce_events/native/juce_linux_EventLoopInternal.h"
    "virtual void fdCallbacksChanged() = 0;" "static void registerLinuxEventLoopListener (Listener&);"
    "static void invokeEventLoopCallbackForFd (int);" "static std::vector<int> getRegisteredFds();")

# The Turtle writer: links the shared code, loads nothing that was built.
add_executable(nebrisk-lv2-turtle tools/lv2/main.cpp)
nebrisk_use_shared_code(nebrisk-lv2-turtle)

set(NEBRISK_LV2_BUNDLE_FOLDER "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/LV2/NebriskTessit.lv2")
add_library(NebriskTessit_LV2 MODULE source/formats/lv2/Lv2Plugin.cpp source/formats/lv2/Lv2Ui.cpp)
nebrisk_use_shared_code(NebriskTessit_LV2)
# Only the two entry points leave the module: JUCE's symbols stay its own beside another JUCE
# plug-in in the same host.
set(nebrisk_lv2_exports "${CMAKE_CURRENT_SOURCE_DIR}/source/formats/lv2/exports.map")
set_target_properties(NebriskTessit_LV2
    PROPERTIES
        OUTPUT_NAME NebriskTessit
        LIBRARY_OUTPUT_DIRECTORY "${NEBRISK_LV2_BUNDLE_FOLDER}"
        JUCE_PLUGIN_ARTEFACT_FILE "${NEBRISK_LV2_BUNDLE_FOLDER}"
        LINK_DEPENDS "${nebrisk_lv2_exports}")
target_link_options(NebriskTessit_LV2 PRIVATE "LINKER:--version-script=${nebrisk_lv2_exports}" "LINKER:--no-undefined")
add_dependencies(NebriskTessit_LV2 nebrisk-lv2-turtle)
add_custom_command(TARGET NebriskTessit_LV2 POST_BUILD
    COMMAND nebrisk-lv2-turtle "$<TARGET_FILE_DIR:NebriskTessit_LV2>" "$<TARGET_FILE_NAME:NebriskTessit_LV2>"
            "$<TARGET_PROPERTY:NebriskTessit,JUCE_PLUGIN_NAME>" "$<TARGET_PROPERTY:NebriskTessit,JUCE_COMPANY_NAME>"
            "$<TARGET_PROPERTY:NebriskTessit,JUCE_COMPANY_WEBSITE>" "${PROJECT_VERSION}"
    VERBATIM)
