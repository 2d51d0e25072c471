# The Windows x64 build (`make windows`): the VST3 and the app, nebrisk-host for the tests under
# Wine (`make windows-test`), and the zip. Cross-compiled with Debian's MinGW-w64 and Debian's
# JUCE (cmake/windows/mingw-w64-x86_64.cmake); the factory presets come from the Linux build,
# whose nebrisk-presets writes them (NEBRISK_PRESETS_DIR).

# Debian's JUCE has no libpng or libjpeg sources and Debian no MinGW build of either: the image
# loaders are replaced (docs/juce-patches.md).
nebrisk_patch_juce_image_codecs("${NEBRISK_JUCE_PATCHED}" "${nebrisk_juce_modules}"
    "${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows/juce_ImageCodecsAbsent.cpp")
get_target_property(nebrisk_graphics_sources juce_graphics INTERFACE_SOURCES)
string(REPLACE "${nebrisk_juce_modules}/juce_graphics/juce_graphics.cpp"
    "${NEBRISK_JUCE_PATCHED}/juce_graphics/juce_graphics.cpp" nebrisk_graphics_sources "${nebrisk_graphics_sources}")
if(NOT "${NEBRISK_JUCE_PATCHED}/juce_graphics/juce_graphics.cpp" IN_LIST nebrisk_graphics_sources)
    message(FATAL_ERROR "JUCE patch: JUCE's juce_graphics target does not compile juce_graphics.cpp")
endif()
set_property(TARGET juce_graphics PROPERTY INTERFACE_SOURCES "${nebrisk_graphics_sources}")

# The app with `--scale`, as on Linux (cmake/Desktop.cmake); its icon is the executable's.
target_sources(NebriskTessit_Standalone PRIVATE source/standalone/StandaloneApp.cpp)
target_compile_definitions(NebriskTessit_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
include(cmake/windows/Icon.cmake)

# nebrisk-host: the Linux one, hosting VST3 only, with the window check for the editor.
add_library(nebrisk-tool-common INTERFACE)
add_library(nebrisk::tool-common ALIAS nebrisk-tool-common)
target_include_directories(nebrisk-tool-common INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/tools/common")
include(cmake/Host.cmake)
target_compile_definitions(nebrisk-host PRIVATE NEBRISK_VERSION="${PROJECT_VERSION}")

# The zip: the .vst3 bundle, the app, the factory .vstpresets, a read-me and the licence.
set(NEBRISK_PRESETS_DIR "" CACHE PATH "The Linux build's presets folder (build/presets)")
if(NOT IS_DIRECTORY "${NEBRISK_PRESETS_DIR}/vst3")
    message(FATAL_ERROR "NEBRISK_PRESETS_DIR must name the Linux build's presets folder, with vst3/ in it "
                        "(`make windows` sets it)")
endif()

set(NEBRISK_ZIP_NAME "NebriskTessit-${PROJECT_VERSION}-windows-x64")
set(NEBRISK_ZIP_STAGE "${CMAKE_CURRENT_BINARY_DIR}/zip/${NEBRISK_ZIP_NAME}")
set(NEBRISK_ZIP "${CMAKE_CURRENT_BINARY_DIR}/${NEBRISK_ZIP_NAME}.zip")
# The DLL is NebriskTessit.vst3/Contents/x86_64-win/NebriskTessit.vst3.
set(nebrisk_vst3_contents "$<TARGET_FILE_DIR:NebriskTessit_VST3>/..")
configure_file(packaging/windows/README.txt.in "${CMAKE_CURRENT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt" COPYONLY)

add_custom_command(OUTPUT "${NEBRISK_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${NEBRISK_ZIP_STAGE}" "${NEBRISK_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${NEBRISK_ZIP_STAGE}/Presets"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${nebrisk_vst3_contents}" "${NEBRISK_ZIP_STAGE}/NebriskTessit.vst3/Contents"
    COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:NebriskTessit_Standalone> "${NEBRISK_ZIP_STAGE}/"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${NEBRISK_PRESETS_DIR}/vst3" "${NEBRISK_ZIP_STAGE}/Presets"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_BINARY_DIR}/README.txt" "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt"
            "${NEBRISK_ZIP_STAGE}/"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${CMAKE_CURRENT_BINARY_DIR}/zip"
            "${CMAKE_COMMAND}" -E tar cf "${NEBRISK_ZIP}" --format=zip "${NEBRISK_ZIP_NAME}"
    DEPENDS NebriskTessit_VST3 NebriskTessit_Standalone "${CMAKE_CURRENT_BINARY_DIR}/README.txt"
            "${NEBRISK_PRESETS_DIR}/presets.stamp"
    COMMENT "Packing ${NEBRISK_ZIP_NAME}.zip"
    VERBATIM)
add_custom_target(NebriskWindowsZip ALL DEPENDS "${NEBRISK_ZIP}")
