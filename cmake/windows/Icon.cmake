# The app's icon on Windows: JUCE embeds ICON_BIG in the executable's resources, where Windows
# (the task bar, Explorer) and JUCE's own windows take it from. Rendered from the same SVG as the
# Linux icons, at configure time since juce_add_plugin reads it then.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(NEBRISK_WINDOWS_ICON "${CMAKE_CURRENT_BINARY_DIR}/icons/nebrisk-tessit-256.png")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/nebrisk-tessit.svg")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/icons")
execute_process(
    COMMAND "${RSVG_CONVERT}" --width 256 --height 256 --format png --output "${NEBRISK_WINDOWS_ICON}"
            "${CMAKE_CURRENT_SOURCE_DIR}/packaging/nebrisk-tessit.svg"
    COMMAND_ERROR_IS_FATAL ANY)
set(NEBRISK_ICON_ARGS ICON_BIG "${NEBRISK_WINDOWS_ICON}")
