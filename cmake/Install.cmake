# `make install` copies the bundles into the user's plug-in folders and the app into ~/.local/bin.
set(NEBRISK_USER_HOME "$ENV{HOME}")
get_target_property(NEBRISK_VST3_BUNDLE NebriskTessit_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(NEBRISK_LV2_BUNDLE NebriskTessit_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${NEBRISK_VST3_BUNDLE}" DESTINATION "${NEBRISK_USER_HOME}/.vst3" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${NEBRISK_LV2_BUNDLE}" DESTINATION "${NEBRISK_USER_HOME}/.lv2" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:NebriskTessit_Standalone>" DESTINATION "${NEBRISK_USER_HOME}/.local/bin")
