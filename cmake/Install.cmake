# Three install layouts, one component each:
#   system    the Debian package and a plain `cmake --install` (prefix /usr or /usr/local): the
#             plug-ins where Debian's hosts look (the .clap in lib/clap, CLAP's system folder), the app and tools in bin, desktop entry, icons,
#             manual pages and the Debian copyright file;
#   user      `make install`: the bundles in ~/.vst3 and ~/.lv2, the .clap in ~/.clap, the app in ~/.local/bin
#             (installed with --prefix $HOME; left out of a full install);
#   portable  the .tar.gz: the two bundles, the .clap, the app, INSTALL and LICENSE side by side.
include(GNUInstallDirs)

get_target_property(NEBRISK_VST3_BUNDLE NebriskTessit_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(NEBRISK_LV2_BUNDLE NebriskTessit_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
# The VST3 binary's folder inside the bundle, x86_64-linux on a PC.
get_target_property(nebrisk_vst3_binary_dir NebriskTessit_VST3 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(NEBRISK_VST3_ARCH_DIR "${nebrisk_vst3_binary_dir}" NAME)

# Debian's places: /usr/lib/lv2 and /usr/lib/vst3 (not the multiarch library folder).
set(NEBRISK_LV2_DIR lib/lv2)
set(NEBRISK_VST3_DIR lib/vst3)
set(NEBRISK_CLAP_DIR lib/clap)
set(NEBRISK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/nebrisk-tessit)

# Installs the plug-ins and the app into one layout. The plug-in binaries go through
# install(TARGETS), so that CPack strips them; the rest of each bundle is copied as built.
function(nebrisk_install_artefacts component lv2_dir vst3_dir clap_dir bin_dir)
    set(options COMPONENT ${component})
    if(NOT component STREQUAL "system")
        list(APPEND options EXCLUDE_FROM_ALL)
    endif()
    set(library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    install(DIRECTORY "${NEBRISK_LV2_BUNDLE}" DESTINATION "${lv2_dir}" ${options} PATTERN "*.so" EXCLUDE)
    install(TARGETS NebriskTessit_LV2 LIBRARY DESTINATION "${lv2_dir}/NebriskTessit.lv2"
        PERMISSIONS ${library_permissions} ${options})
    install(DIRECTORY "${NEBRISK_VST3_BUNDLE}" DESTINATION "${vst3_dir}" ${options} PATTERN "*.so" EXCLUDE)
    install(TARGETS NebriskTessit_VST3
        LIBRARY DESTINATION "${vst3_dir}/NebriskTessit.vst3/Contents/${NEBRISK_VST3_ARCH_DIR}"
        PERMISSIONS ${library_permissions} ${options})
    install(TARGETS NebriskTessit_CLAP LIBRARY DESTINATION "${clap_dir}" PERMISSIONS ${library_permissions} ${options})
    install(TARGETS NebriskTessit_Standalone RUNTIME DESTINATION "${bin_dir}" ${options})
endfunction()

nebrisk_install_artefacts(system ${NEBRISK_LV2_DIR} ${NEBRISK_VST3_DIR} ${NEBRISK_CLAP_DIR} ${CMAKE_INSTALL_BINDIR})
nebrisk_install_artefacts(user .lv2 .vst3 .clap .local/bin)
nebrisk_install_artefacts(portable . . . .)

# The factory presets beside the plug-ins: the LV2 preset bundle beside the plug-in's bundle,
# the .vstpreset files in the VST3 preset folder of our vendor and plug-in name, and the saved
# states with their index where nebrisk-render --preset looks (bin/../share/nebrisk-tessit/presets).
function(nebrisk_install_presets component lv2_dir vst3_preset_dir state_dir)
    set(options COMPONENT ${component})
    if(NOT component STREQUAL "system")
        list(APPEND options EXCLUDE_FROM_ALL)
    endif()
    install(DIRECTORY "${NEBRISK_PRESETS_LV2_BUNDLE}" DESTINATION "${lv2_dir}" ${options})
    install(DIRECTORY "${NEBRISK_PRESETS_VST3_DIR}/" DESTINATION "${vst3_preset_dir}" ${options}
        FILES_MATCHING PATTERN "*.vstpreset")
    install(DIRECTORY "${NEBRISK_PRESETS_STATE_DIR}/" DESTINATION "${state_dir}" ${options}
        FILES_MATCHING PATTERN "*.state" PATTERN "index.tsv")
endfunction()

nebrisk_install_presets(system ${NEBRISK_LV2_DIR} "${CMAKE_INSTALL_DATADIR}/vst3/presets/Nebrisk/Nebrisk Tessit"
    ${CMAKE_INSTALL_DATADIR}/nebrisk-tessit/presets)
# Steinberg's user preset folder on Linux is ~/.vst3/presets/<vendor>/<plug-in>.
nebrisk_install_presets(user .lv2 ".vst3/presets/Nebrisk/Nebrisk Tessit" .local/share/nebrisk-tessit/presets)

# The tools, for the system layout only. nebrisk-host finds its reference renderer in
# libexec/nebrisk-tessit, which keeps that helper out of everyone's PATH.
install(TARGETS nebrisk-render nebrisk-bench nebrisk-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT system)
install(TARGETS nebrisk-host-reference RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/nebrisk-tessit COMPONENT system)

# Desktop entry and icons (freedesktop's hicolor theme: the SVG and each rendered size).
install(FILES "${NEBRISK_DESKTOP_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT system)
install(FILES "${NEBRISK_ICON_SVG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT system)
foreach(size IN LISTS NEBRISK_ICON_SIZES)
    install(FILES "${NEBRISK_ICON_DIR}/${size}x${size}/nebrisk-tessit.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT system)
endforeach()

if(NEBRISK_MAN_PAGES)
    install(FILES ${NEBRISK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT system)
endif()

# Debian's copyright file and the changelog every Debian package carries.
configure_file(packaging/changelog.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
    COMMAND gzip -9nkf "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
    VERBATIM)
add_custom_target(nebrisk-changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
install(FILES packaging/copyright "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION ${NEBRISK_DOC_DIR} COMPONENT system)
# What lintian has to accept, each with its reason (packaging/lintian-overrides).
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME nebrisk-tessit COMPONENT system)

# The archive's notes and licence.
configure_file(packaging/INSTALL "${CMAKE_CURRENT_BINARY_DIR}/packaging/INSTALL" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/INSTALL" LICENSE DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
