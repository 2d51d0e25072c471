# `make install` copies the bundles into the user's plug-in folders and the app into ~/.local/bin.
set(NEBRISK_USER_HOME "$ENV{HOME}")
set(NEBRISK_ARTEFACT_DIR "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts")

install(DIRECTORY "${NEBRISK_ARTEFACT_DIR}/VST3/NebriskTessit.vst3"
        DESTINATION "${NEBRISK_USER_HOME}/.vst3" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${NEBRISK_ARTEFACT_DIR}/LV2/NebriskTessit.lv2"
        DESTINATION "${NEBRISK_USER_HOME}/.lv2" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${NEBRISK_ARTEFACT_DIR}/Standalone/NebriskTessit"
        DESTINATION "${NEBRISK_USER_HOME}/.local/bin")
