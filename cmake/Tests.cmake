include(CTest)
if(NOT BUILD_TESTING)
    return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(NebriskTests
    tests/helpers/TestMain.cpp
    tests/ProcessorShellTest.cpp
    tests/ParameterTest.cpp
    tests/SignalChainTest.cpp
    tests/StepClockTest.cpp
    tests/GlitchEffectsTest.cpp
    tests/VisualisationFeedTest.cpp
    tests/AllocationTest.cpp
    tests/RenderToolTest.cpp)

target_include_directories(NebriskTests PRIVATE tests)
nebrisk_use_shared_code(NebriskTests)
target_link_libraries(NebriskTests PRIVATE GTest::gtest)
target_compile_definitions(NebriskTests PRIVATE NEBRISK_RENDER_PATH="$<TARGET_FILE:nebrisk-render>")
add_dependencies(NebriskTests nebrisk-render)

gtest_discover_tests(NebriskTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# End-to-end smoke tests on the built artefacts.
add_test(NAME standalone_smoke
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/standalone_smoke.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>")
add_test(NAME lv2_smoke
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lv2_smoke.sh
            "$<TARGET_FILE_DIR:NebriskTessit_LV2>/..")
add_test(NAME vst3_bundle_layout
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/vst3_layout.sh
            "$<TARGET_GENEX_EVAL:NebriskTessit_VST3,$<TARGET_PROPERTY:NebriskTessit_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set_tests_properties(standalone_smoke lv2_smoke vst3_bundle_layout PROPERTIES LABELS e2e RUN_SERIAL TRUE)

# Editor GUI tests: render into images (under Xvfb) and drive the real mouse dispatch.
target_sources(NebriskTests
    PRIVATE
        tests/LookAndFeelTest.cpp
        tests/GlitchGridTest.cpp
        tests/LevelMeterTest.cpp
        tests/WaveformDisplayTest.cpp
        tests/CRTOverlayTest.cpp
        tests/EditorLayoutTest.cpp
        tests/EditorActionsTest.cpp
        tests/EditorAnimationTest.cpp
        tests/EditorLifetimeTest.cpp
)
# PNGs of each component at its editor size, for a reviewer; never compared.
target_compile_definitions(NebriskTests PRIVATE NEBRISK_RENDER_DIR="${CMAKE_CURRENT_BINARY_DIR}/renders")

# The editor in the real standalone window, driven with xdotool; screenshots into the build folder.
add_test(NAME editor_gestures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/editor_gestures.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/e2e-screenshots")
set_tests_properties(editor_gestures PROPERTIES LABELS e2e RUN_SERIAL TRUE)

# Saved-state tests: the byte-exact fixture of a fresh processor's block lives in tests/data.
target_sources(NebriskTests PRIVATE tests/StateTest.cpp)
target_compile_definitions(NebriskTests PRIVATE NEBRISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
add_test(NAME standalone_state_across_runs
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/state_across_runs.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/full_pattern")
set_tests_properties(standalone_state_across_runs PROPERTIES LABELS e2e RUN_SERIAL TRUE)

# The state fuzzer (built by `make fuzz-build` in its own folder) over its seed corpus only.
set(NEBRISK_STATE_FUZZER
    "${CMAKE_CURRENT_SOURCE_DIR}/build-fuzz/NebriskStateFuzzer_artefacts/RelWithDebInfo/NebriskStateFuzzer"
    CACHE FILEPATH "The state fuzzer run over the seed corpus")
add_test(NAME state_fuzz_corpus
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/run_corpus.sh
            "${NEBRISK_STATE_FUZZER}" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus")
set_tests_properties(state_fuzz_corpus PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77)
