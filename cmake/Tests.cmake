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
    tests/Lv2PositionAdapterTest.cpp
    tests/HostAnnouncementTest.cpp
    tests/GlitchEffectsTest.cpp
    tests/GlitchPatternTest.cpp
    tests/ChaosResetTest.cpp
    tests/VisualisationFeedTest.cpp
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
# The dependency installer: `make run` asks for no test tool, `make test` for all of them.
add_test(NAME install_deps
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/install_deps_test.sh)
set_tests_properties(install_deps PROPERTIES LABELS unit)
# The scripts' state module against the fixture, the presets the build saved through the
# processor with JUCE's base-64 text, and the built LV2's parameter list.
add_test(NAME script_state_codec
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/state_codec_test.py
            "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/fresh_state.bin" "$<TARGET_FILE_DIR:NebriskTessit_LV2>"
            "${CMAKE_CURRENT_BINARY_DIR}/presets")
set_tests_properties(script_state_codec PROPERTIES LABELS unit)

add_test(NAME jack_leaves_others_alone
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jack_leaves_others_alone.sh)
set_tests_properties(standalone_smoke lv2_smoke vst3_bundle_layout jack_leaves_others_alone
    PROPERTIES LABELS e2e RUN_SERIAL TRUE)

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

# The validation battery on the shipped bundles, loaded through JUCE's own hosting. HOME points
# at an empty folder so that no installed copy of the LV2 shadows the one just built.
set(NEBRISK_HOST_TEST_HOME "${CMAKE_CURRENT_BINARY_DIR}/host-test-home")
file(MAKE_DIRECTORY "${NEBRISK_HOST_TEST_HOME}")
add_test(NAME nebrisk_host_validate_vst3
    COMMAND nebrisk-host validate
            "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/VST3/NebriskTessit.vst3")
add_test(NAME nebrisk_host_validate_lv2
    COMMAND nebrisk-host validate
            "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/LV2/NebriskTessit.lv2")
set_tests_properties(nebrisk_host_validate_vst3 nebrisk_host_validate_lv2
    PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600 ENVIRONMENT "HOME=${NEBRISK_HOST_TEST_HOME}")

# Real-time safety: counts allocations, locks and waits made inside processBlock through the
# battery's audio cases. It replaces malloc and friends for the process, which the sanitizers
# do themselves, so it is built only without them.
if(NEBRISK_SANITIZE STREQUAL "")
    add_executable(NebriskRealtimeTests
        tests/helpers/TestMain.cpp
        tests/helpers/AudioThreadGuard.cpp
        tests/RealtimeSafetyTest.cpp
        tools/host/LinkedAccess.cpp
        ${NEBRISK_BATTERY_SOURCES})
    target_include_directories(NebriskRealtimeTests PRIVATE tests)
    nebrisk_use_shared_code(NebriskRealtimeTests)
    target_link_libraries(NebriskRealtimeTests PRIVATE GTest::gtest)
    add_test(NAME realtime_safety COMMAND NebriskRealtimeTests)
    set_tests_properties(realtime_safety PROPERTIES LABELS unit TIMEOUT 600)
endif()

# Audio, editor, host-thread parameters, state save and restore and the editor's buttons all at
# once: briefly here, for 30 s under ThreadSanitizer in `make tsan`.
add_executable(NebriskStressTests
    tests/ConcurrencyStressTest.cpp
    ${NEBRISK_BATTERY_SOURCES})
target_include_directories(NebriskStressTests PRIVATE tests)
nebrisk_use_shared_code(NebriskStressTests)
target_link_libraries(NebriskStressTests PRIVATE GTest::gtest)
add_test(NAME concurrency_stress COMMAND NebriskStressTests --seconds 3)
set_tests_properties(concurrency_stress PROPERTIES LABELS unit TIMEOUT 300)

# The LV2 smoke test loads the plug-in into Debian's jalv, which a sanitizer build cannot enter.
set_tests_properties(lv2_smoke PROPERTIES LABELS "e2e;foreign-host")

# Under AddressSanitizer the standalone app's leak check is off: JUCE unloads the audio
# libraries it opened at run time before exit, and LeakSanitizer then cannot name, and so
# cannot suppress, what they still held. Memory errors are still caught.
if(NEBRISK_SANITIZE STREQUAL "address")
    set_tests_properties(standalone_smoke editor_gestures PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# A third-party host: Debian's jalv runs the LV2 on a JACK dummy server, fed and recorded by a
# small JACK client of ours; the recording must equal nebrisk-render's output.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
add_executable(nebrisk-jack-loop tests/e2e/jack_loop.cpp)
target_link_libraries(nebrisk-jack-loop PRIVATE PkgConfig::JACK)
add_test(NAME jalv_matches_render
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jalv_matches_render.sh
            "$<TARGET_FILE_DIR:NebriskTessit_LV2>/.." "$<TARGET_FILE:nebrisk-render>" "$<TARGET_FILE:nebrisk-jack-loop>")
set_tests_properties(jalv_matches_render PROPERTIES LABELS "e2e;foreign-host" RUN_SERIAL TRUE TIMEOUT 300)

# Saved-state tests: the byte-exact fixture of a fresh processor's block lives in tests/data.
target_sources(NebriskTests PRIVATE tests/StateTest.cpp)
target_compile_definitions(NebriskTests PRIVATE NEBRISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
add_test(NAME standalone_state_across_runs
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/state_across_runs.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/full_pattern")
set_tests_properties(standalone_state_across_runs PROPERTIES LABELS e2e RUN_SERIAL TRUE)
if(NEBRISK_SANITIZE STREQUAL "address")
    set_tests_properties(standalone_state_across_runs PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# The state fuzzer (built by `make fuzz-build` in its own folder) over its seed corpus only; a
# fuzzer that was not built fails the test.
set(NEBRISK_STATE_FUZZER
    "${CMAKE_CURRENT_SOURCE_DIR}/build-fuzz/NebriskStateFuzzer_artefacts/RelWithDebInfo/NebriskStateFuzzer"
    CACHE FILEPATH "The state fuzzer run over the seed corpus")
add_test(NAME state_fuzz_corpus
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/run_corpus.sh
            "${NEBRISK_STATE_FUZZER}" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus")
set_tests_properties(state_fuzz_corpus PROPERTIES LABELS fuzz)

# What LV2 hosts read about the bundle: its class, its maker, the choices' scale points.
add_test(NAME lv2_metadata
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lv2_metadata.sh "$<TARGET_FILE_DIR:NebriskTessit_LV2>/..")
set_tests_properties(lv2_metadata PROPERTIES LABELS e2e TIMEOUT 60)

# Debian's Ardour 7, headless, hosts both bundles: discovery, a render bit-identical to
# nebrisk-render's, the glitch steps on Ardour's grid at 120 and 90 BPM, state and controls after
# reopening. `ctest -L ardour` runs it alone.
add_test(NAME ardour_e2e
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/ardour_e2e.sh
            "$<TARGET_FILE_DIR:NebriskTessit_LV2>/.."
            "$<TARGET_GENEX_EVAL:NebriskTessit_VST3,$<TARGET_PROPERTY:NebriskTessit_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<TARGET_FILE:nebrisk-render>")
set_tests_properties(ardour_e2e PROPERTIES LABELS "e2e;foreign-host;ardour" RUN_SERIAL TRUE TIMEOUT 600)

# jalv on a JACK dummy server, with the JACK transport stopped and then rolling: the LV2's step
# clock runs on its own while stopped and follows the transport while rolling.
add_executable(nebrisk-jack-transport tests/e2e/jack_transport.cpp)
target_link_libraries(nebrisk-jack-transport PRIVATE PkgConfig::JACK)
add_test(NAME jalv_transport
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jalv_transport.sh
            "$<TARGET_FILE_DIR:NebriskTessit_LV2>/.." "$<TARGET_FILE:nebrisk-jack-transport>")
set_tests_properties(jalv_transport PROPERTIES LABELS "e2e;foreign-host" RUN_SERIAL TRUE TIMEOUT 180)
