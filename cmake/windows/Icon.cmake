# The app's icon on Windows: an icon resource in the executable, which Explorer, the task bar and
# JUCE's own windows take. Rendered from the same SVG as the Linux icons, at 16 to 256 pixels,
# and packed by JUCE's juceaide. (JUCE's ICON_BIG would also give the VST3 bundle a folder icon
# set with Windows' `attrib` after the build, which a Linux build machine cannot run.)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(nebrisk_icon_svg "${CMAKE_CURRENT_SOURCE_DIR}/packaging/nebrisk-tessit.svg")
set(nebrisk_icon_dir "${CMAKE_CURRENT_BINARY_DIR}/icons")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nebrisk_icon_svg}")
file(MAKE_DIRECTORY "${nebrisk_icon_dir}")

set(nebrisk_icon_pngs)
foreach(size 256 32)
    execute_process(
        COMMAND "${RSVG_CONVERT}" --width ${size} --height ${size} --format png
                --output "${nebrisk_icon_dir}/nebrisk-tessit-${size}.png" "${nebrisk_icon_svg}"
        COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND nebrisk_icon_pngs "${nebrisk_icon_dir}/nebrisk-tessit-${size}.png")
endforeach()

get_target_property(nebrisk_juceaide juce::juceaide IMPORTED_LOCATION)
execute_process(COMMAND "${nebrisk_juceaide}" winicon "${nebrisk_icon_dir}/nebrisk-tessit.ico" ${nebrisk_icon_pngs}
    COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${nebrisk_icon_dir}/icon.rc.new" "1 ICON \"${nebrisk_icon_dir}/nebrisk-tessit.ico\"\n")
file(COPY_FILE "${nebrisk_icon_dir}/icon.rc.new" "${nebrisk_icon_dir}/icon.rc" ONLY_IF_DIFFERENT)
target_sources(NebriskTessit_Standalone PRIVATE "${nebrisk_icon_dir}/icon.rc")
