# The field's own validators, built from third_party/ against Debian's JUCE, each as a project of
# its own (their build settings stay out of ours): Steinberg's VST3 `validator` and Tracktion's
# pluginval. Neither is part of the default build: `make validate` builds both and runs them on
# the shipped bundles (the `validate` target).
include(ExternalProject)

set(nebrisk_validator_args
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
if(CCACHE_PROGRAM)
    list(APPEND nebrisk_validator_args
        -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()

# Only the validator and the SDK libraries it links: the examples need VSTGUI and gtkmm.
set(NEBRISK_VST3_VALIDATOR_DIR "${CMAKE_CURRENT_BINARY_DIR}/validators/vst3sdk")
ExternalProject_Add(vst3-validator
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/third_party/vst3sdk"
    BINARY_DIR "${NEBRISK_VST3_VALIDATOR_DIR}"
    CMAKE_ARGS ${nebrisk_validator_args}
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
        -DSMTG_ADD_VST3_UTILITIES=OFF
        -DSMTG_RUN_VST_VALIDATOR=OFF
        -DSMTG_CREATE_PLUGIN_LINK=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target validator
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    EXCLUDE_FROM_ALL TRUE
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)

set(NEBRISK_PLUGINVAL_DIR "${CMAKE_CURRENT_BINARY_DIR}/validators/pluginval")
ExternalProject_Add(pluginval
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/third_party/pluginval"
    BINARY_DIR "${NEBRISK_PLUGINVAL_DIR}"
    CMAKE_ARGS ${nebrisk_validator_args} -DPLUGINVAL_FETCH_JUCE=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target pluginval
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    EXCLUDE_FROM_ALL TRUE
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)

# Steinberg's validator on the VST3, pluginval at strictness 10 on the VST3 and the LV2; fails
# when either reports a failure. Logs go to validators/logs.
add_custom_target(validate
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/validators/validate.sh"
            --vst3-validator "${NEBRISK_VST3_VALIDATOR_DIR}/bin/Release/validator"
            --pluginval "${NEBRISK_PLUGINVAL_DIR}/pluginval_artefacts/Release/pluginval"
            --vst3 "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/VST3/NebriskTessit.vst3"
            --lv2 "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/LV2/NebriskTessit.lv2"
            --lv2-uri "$<TARGET_PROPERTY:NebriskTessit,JUCE_LV2URI>"
            --logs "${CMAKE_CURRENT_BINARY_DIR}/validators/logs"
    DEPENDS vst3-validator pluginval NebriskTessit_VST3 NebriskTessit_LV2
    USES_TERMINAL
    VERBATIM)
