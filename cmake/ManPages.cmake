# Manual pages of the command-line tools, made by help2man from their own --help and --version
# so that they never drift from the tools; the app, which takes no options, has a short written one.
# Debian ships manual pages compressed with gzip -9n (no name or time stamp inside).
# Sanitized builds are never packaged, and their tools would run under the sanitizers here.
if(NOT NEBRISK_SANITIZE STREQUAL "")
    return()
endif()

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

set(NEBRISK_MAN_DIR "${CMAKE_CURRENT_BINARY_DIR}/man")
set(NEBRISK_MAN_PAGES)

function(nebrisk_tool_man_page tool summary)
    set(page "${NEBRISK_MAN_DIR}/${tool}.1")
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${NEBRISK_MAN_DIR}"
        # No display is needed: the tools answer --help and --version before starting JUCE's GUI.
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY
                "${HELP2MAN}" --no-info --section 1 --name "${summary}" --output "${page}"
                "$<TARGET_FILE:${tool}>"
        COMMAND "${GZIP}" -9nf "${page}"
        DEPENDS ${tool}
        COMMENT "Writing the manual page of ${tool}"
        VERBATIM)
    set(NEBRISK_MAN_PAGES ${NEBRISK_MAN_PAGES} "${page}.gz" PARENT_SCOPE)
endfunction()

nebrisk_tool_man_page(nebrisk-render "render audio files through Nebrisk Tessit offline")
nebrisk_tool_man_page(nebrisk-bench "time Nebrisk Tessit's processing against its oversampler")
nebrisk_tool_man_page(nebrisk-host "validate or time plug-in bundles through JUCE's plug-in hosting")

configure_file(packaging/NebriskTessit.1 "${NEBRISK_MAN_DIR}/NebriskTessit.1" @ONLY)
add_custom_command(OUTPUT "${NEBRISK_MAN_DIR}/NebriskTessit.1.gz"
    COMMAND "${GZIP}" -9nkf "${NEBRISK_MAN_DIR}/NebriskTessit.1"
    DEPENDS "${NEBRISK_MAN_DIR}/NebriskTessit.1"
    VERBATIM)
list(APPEND NEBRISK_MAN_PAGES "${NEBRISK_MAN_DIR}/NebriskTessit.1.gz")

add_custom_target(nebrisk-man-pages ALL DEPENDS ${NEBRISK_MAN_PAGES})
