# Factory presets. presets/*.xml are the one source; nebrisk-presets loads each into the
# processor, saves it back and writes every format from that block at build time.
add_executable(nebrisk-presets
    tools/presets/main.cpp
    tools/presets/PresetFile.cpp
    tools/presets/Formats.cpp
    tools/presets/Vst3PresetFile.cpp)
nebrisk_use_shared_code(nebrisk-presets)

file(GLOB NEBRISK_PRESET_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/presets/*.xml")
list(SORT NEBRISK_PRESET_SOURCES)

# What the build writes: an LV2 preset bundle, .vstpreset files, and saved-state files with
# their index (nebrisk-render --preset finds them where they are installed, or through
# NEBRISK_PRESET_PATH).
set(NEBRISK_PRESETS_BUILD_DIR "${CMAKE_CURRENT_BINARY_DIR}/presets")
set(NEBRISK_PRESETS_LV2_BUNDLE_NAME "NebriskTessit-presets.lv2")
set(NEBRISK_PRESETS_LV2_BUNDLE "${NEBRISK_PRESETS_BUILD_DIR}/lv2/${NEBRISK_PRESETS_LV2_BUNDLE_NAME}")
set(NEBRISK_PRESETS_VST3_DIR "${NEBRISK_PRESETS_BUILD_DIR}/vst3")
set(NEBRISK_PRESETS_STATE_DIR "${NEBRISK_PRESETS_BUILD_DIR}/state")
set(NEBRISK_PRESETS_STAMP "${NEBRISK_PRESETS_BUILD_DIR}/presets.stamp")

# Under AddressSanitizer the generator's leak check is off: a leak report would fail the build
# without saying anything about the presets.
add_custom_command(OUTPUT "${NEBRISK_PRESETS_STAMP}"
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:nebrisk-presets>
            --lv2 "${NEBRISK_PRESETS_LV2_BUNDLE}"
            --vst3 "${NEBRISK_PRESETS_VST3_DIR}"
            --state "${NEBRISK_PRESETS_STATE_DIR}"
            ${NEBRISK_PRESET_SOURCES}
    COMMAND "${CMAKE_COMMAND}" -E touch "${NEBRISK_PRESETS_STAMP}"
    DEPENDS nebrisk-presets ${NEBRISK_PRESET_SOURCES}
    COMMENT "Writing the factory presets"
    VERBATIM)
add_custom_target(NebriskPresets ALL DEPENDS "${NEBRISK_PRESETS_STAMP}")

# nebrisk-render compiles in no path of this tree (it is installed as it is built): run from
# here it finds these presets through NEBRISK_PRESET_PATH.
add_dependencies(nebrisk-render NebriskPresets)

# Where the build writes each format, for the tests (cmake/Tests.cmake) to read through
# $<TARGET_PROPERTY:NebriskPresets,...>.
set_target_properties(NebriskPresets
    PROPERTIES
        NEBRISK_LV2_BUNDLE "${NEBRISK_PRESETS_LV2_BUNDLE}"
        NEBRISK_VST3_DIR "${NEBRISK_PRESETS_VST3_DIR}"
        NEBRISK_STATE_DIR "${NEBRISK_PRESETS_STATE_DIR}")

# Installed beside the plug-ins by cmake/Install.cmake (nebrisk_install_presets), in the system
# layout and in `make install`'s user one.
