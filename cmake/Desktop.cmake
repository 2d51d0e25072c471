# Desktop integration of the standalone app: the icon, drawn once as SVG and rendered to the PNG
# sizes desktops look up, the window icon compiled into the app, and the menu entry.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(NEBRISK_ICON_SVG "${CMAKE_CURRENT_SOURCE_DIR}/packaging/nebrisk-tessit.svg")
set(NEBRISK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(NEBRISK_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")

# Rendered while configuring, since JUCE's binary data wants its files then; an edit of the SVG
# configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NEBRISK_ICON_SVG}")
foreach(size IN LISTS NEBRISK_ICON_SIZES)
    file(MAKE_DIRECTORY "${NEBRISK_ICON_DIR}/${size}x${size}")
    execute_process(
        COMMAND "${RSVG_CONVERT}" --width ${size} --height ${size} --format png
                --output "${NEBRISK_ICON_DIR}/${size}x${size}/nebrisk-tessit.png" "${NEBRISK_ICON_SVG}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The app sets the 128-pixel image as its window icon (JUCE's own ICON_BIG is used on macOS and
# Windows only). The application class that does it replaces JUCE's stock one in this target only.
juce_add_binary_data(NebriskIconData
    HEADER_NAME NebriskIcon.h
    NAMESPACE NebriskIcon
    SOURCES "${NEBRISK_ICON_DIR}/128x128/nebrisk-tessit.png")
set_target_properties(NebriskIconData PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_sources(NebriskTessit_Standalone PRIVATE source/standalone/StandaloneApp.cpp)
target_compile_definitions(NebriskTessit_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(NebriskTessit_Standalone PRIVATE NebriskIconData)

set(NEBRISK_DESKTOP_FILE "${CMAKE_CURRENT_SOURCE_DIR}/packaging/nebrisk-tessit.desktop")
