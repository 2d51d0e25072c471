# The test programs, then every test once with all its properties. Other files' targets (the
# tools, the battery, the presets) are named as targets and their paths taken through generator
# expressions, which CMake resolves once every file is read: the order of the includes does not
# matter, and a missing target is an error, not an empty path.
include(CTest)
if(NOT BUILD_TESTING)
    return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)

set(NEBRISK_PRESETS_STATE "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_STATE_DIR>")
set(NEBRISK_LV2_BUNDLE_DIR "$<TARGET_FILE_DIR:NebriskTessit_LV2>/..")
set(NEBRISK_VST3_BUNDLE
    "$<TARGET_GENEX_EVAL:NebriskTessit_VST3,$<TARGET_PROPERTY:NebriskTessit_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

#==============================================================================
# Test programs

add_executable(NebriskTests
    tests/helpers/TestMain.cpp
    # the processor, its units and the tools' shared pieces
    tests/ProcessorShellTest.cpp
    tests/ParameterTest.cpp
    tests/ParameterSnapshotTest.cpp
    tests/SignalChainTest.cpp
    tests/StepClockTest.cpp
    tests/StepTimingTest.cpp
    tests/OversamplerTest.cpp
    tests/Lv2PositionAdapterTest.cpp
    tests/HostAnnouncementTest.cpp
    tests/GlitchEffectsTest.cpp
    tests/GlitchPatternTest.cpp
    tests/ChaosResetTest.cpp
    tests/VisualisationFeedTest.cpp
    tests/RenderToolTest.cpp
    # the editor: rendered into images (under Xvfb) and driven through the real mouse dispatch
    tests/LookAndFeelTest.cpp
    tests/GlitchGridTest.cpp
    tests/LevelMeterTest.cpp
    tests/WaveformDisplayTest.cpp
    tests/CRTOverlayTest.cpp
    tests/EditorLayoutTest.cpp
    tests/EditorActionsTest.cpp
    tests/EditorAnimationTest.cpp
    tests/EditorLifetimeTest.cpp
    tests/EditorScaleTest.cpp
    # saved state (the byte-exact fixture of a fresh processor's block lives in tests/data) and
    # the factory presets: every one round-trips, the build wrote what the processor saves,
    # broken files are refused
    tests/StateTest.cpp
    tests/PresetTest.cpp
    # the LV2 wrapper's pieces: the parameter table against the processor, options, state text
    tests/Lv2FormatTest.cpp
    tests/ClapFormatTest.cpp)
target_include_directories(NebriskTests PRIVATE tests)
# Most of each test file's compile is JUCE's headers: files compiled in batches of eight parse them
# once a batch. GCC then takes a test fixture in an anonymous namespace of an included file for
# a type shared between files (-Wsubobject-linkage); each file's namespace stays its own.
set_target_properties(NebriskTests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
target_compile_options(NebriskTests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
nebrisk_use_shared_code(NebriskTests)
target_link_libraries(NebriskTests PRIVATE GTest::gtest nebrisk::tool-common)
target_compile_definitions(NebriskTests
    PRIVATE
        NEBRISK_RENDER_PATH="$<TARGET_FILE:nebrisk-render>"
        # PNGs of each component at its editor size, for a reviewer; never compared.
        NEBRISK_RENDER_DIR="${CMAKE_CURRENT_BINARY_DIR}/renders"
        NEBRISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        NEBRISK_PRESETS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/presets"
        NEBRISK_PRESETS_STATE_DIR="${NEBRISK_PRESETS_STATE}"
        NEBRISK_PRESETS_TOOL="$<TARGET_FILE:nebrisk-presets>")
add_dependencies(NebriskTests nebrisk-render NebriskPresets nebrisk-param-table)
gtest_discover_tests(NebriskTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The LV2 wrapper through its own descriptors, as hosts drive it (a program of its own: the
# wrapper's JUCE runtime takes JUCE's message thread while an instance lives).
add_executable(NebriskLv2Tests
    tests/Lv2WrapperTest.cpp
    tests/helpers/XWindowWatch.cpp
    source/formats/lv2/Lv2Plugin.cpp
    source/formats/lv2/Lv2Ui.cpp)
target_include_directories(NebriskLv2Tests PRIVATE tests)
nebrisk_use_shared_code(NebriskLv2Tests)
target_link_libraries(NebriskLv2Tests PRIVATE GTest::gtest nebrisk::tool-common X11::X11)
target_compile_definitions(NebriskLv2Tests
    PRIVATE
        NEBRISK_RENDER_PATH="$<TARGET_FILE:nebrisk-render>"
        NEBRISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        NEBRISK_PRESETS_STATE_DIR="${NEBRISK_PRESETS_STATE}")
add_dependencies(NebriskLv2Tests nebrisk-render NebriskPresets)
gtest_discover_tests(NebriskLv2Tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# The CLAP wrapper through its own entry (a program of its own for the same reason).
add_executable(NebriskClapTests tests/ClapWrapperTest.cpp ${NEBRISK_CLAP_MODULE_SOURCES})
target_include_directories(NebriskClapTests PRIVATE tests)
nebrisk_use_shared_code(NebriskClapTests)
target_link_libraries(NebriskClapTests PRIVATE GTest::gtest)
gtest_discover_tests(NebriskClapTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# Real-time safety: counts allocations, locks and waits made inside processBlock through the
# battery's audio cases. It replaces malloc and friends for the process, which the sanitizers
# do themselves, so it is built only without them.
if(NEBRISK_SANITIZE STREQUAL "")
    add_executable(NebriskRealtimeTests
        tests/helpers/TestMain.cpp
        tests/RealtimeSafetyTest.cpp
        tools/host/LinkedAccess.cpp)
    target_include_directories(NebriskRealtimeTests PRIVATE tests)
    nebrisk_use_shared_code(NebriskRealtimeTests)
    target_link_libraries(NebriskRealtimeTests PRIVATE GTest::gtest nebrisk::battery nebrisk::audio-thread-guard)
endif()

# Audio, editor, host-thread parameters, state save and restore and the editor's buttons all at
# once: briefly here, for 30 s under ThreadSanitizer in `make tsan`.
add_executable(NebriskStressTests tests/ConcurrencyStressTest.cpp)
target_include_directories(NebriskStressTests PRIVATE tests)
nebrisk_use_shared_code(NebriskStressTests)
target_link_libraries(NebriskStressTests PRIVATE GTest::gtest nebrisk::tool-common)

# Small JACK clients of ours that feed and record Debian's jalv on a JACK dummy server.
add_executable(nebrisk-jack-loop tests/e2e/jack_loop.cpp)
target_link_libraries(nebrisk-jack-loop PRIVATE PkgConfig::JACK)
add_executable(nebrisk-jack-transport tests/e2e/jack_transport.cpp)
target_link_libraries(nebrisk-jack-transport PRIVATE PkgConfig::JACK)

#==============================================================================
# Tests

# nebrisk_add_test(NAME COMMAND args... LABELS labels... [TIMEOUT s] [RUN_SERIAL]
#                  [ENVIRONMENT vars...] [STARTS_STANDALONE])
# STARTS_STANDALONE: the test runs the standalone app. Under AddressSanitizer its leak check is
# off there: JUCE unloads the audio libraries it opened at run time before exit, and
# LeakSanitizer then cannot name, and so cannot suppress, what they still held. Memory errors
# are still caught.
function(nebrisk_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL;STARTS_STANDALONE" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT")
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")

    if(arg_STARTS_STANDALONE AND NEBRISK_SANITIZE STREQUAL "address")
        list(APPEND arg_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    if(arg_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(arg_RUN_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(arg_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()

# End-to-end smoke tests on the built artefacts. The LV2 one loads the plug-in into Debian's
# jalv, which a sanitizer build cannot enter.
nebrisk_add_test(standalone_smoke
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/standalone_smoke.sh "$<TARGET_FILE:NebriskTessit_Standalone>"
    LABELS e2e RUN_SERIAL STARTS_STANDALONE)
nebrisk_add_test(lv2_smoke
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lv2_smoke.sh "${NEBRISK_LV2_BUNDLE_DIR}"
    LABELS e2e foreign-host RUN_SERIAL)
nebrisk_add_test(vst3_bundle_layout
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/vst3_layout.sh "${NEBRISK_VST3_BUNDLE}"
    LABELS e2e RUN_SERIAL)

# The dependency installer: `make run` asks for no test tool, `make test` for all of them.
nebrisk_add_test(install_deps
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/install_deps_test.sh
    LABELS unit)

# The build-time JUCE patches land on Debian's JUCE as written, and refuse a JUCE whose patched
# text has changed.
get_target_property(NEBRISK_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
nebrisk_add_test(juce_patches
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/juce_patches_test.sh "${NEBRISK_JUCE_MODULES}"
    LABELS unit)

# The scripts' state module against the fixture, the presets the build saved through the
# processor with JUCE's base-64 text, the built LV2's parameter list and the parameter table.
nebrisk_add_test(script_state_codec
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/state_codec_test.py
            "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/fresh_state.bin" "$<TARGET_FILE_DIR:NebriskTessit_LV2>"
            "${NEBRISK_PRESETS_STATE}" "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_LV2_BUNDLE>"
            "$<TARGET_FILE:nebrisk-param-table>")

nebrisk_add_test(jack_leaves_others_alone
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jack_leaves_others_alone.sh
    LABELS e2e RUN_SERIAL)

# The editor in the real standalone window, driven with xdotool; screenshots into the build folder.
nebrisk_add_test(editor_gestures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/editor_gestures.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/e2e-screenshots"
    LABELS e2e RUN_SERIAL STARTS_STANDALONE)

# The editor at 150 and 200 % in the real window, the SCALE:// menu and the app's --scale.
nebrisk_add_test(editor_scale
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/editor_scale.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/e2e-screenshots"
    LABELS e2e RUN_SERIAL STARTS_STANDALONE TIMEOUT 300)

# The validation battery on the shipped bundles, loaded through JUCE's own hosting. HOME points
# at an empty folder so that no installed copy of the LV2 shadows the one just built.
set(NEBRISK_HOST_TEST_HOME "${CMAKE_CURRENT_BINARY_DIR}/host-test-home")
file(MAKE_DIRECTORY "${NEBRISK_HOST_TEST_HOME}")
foreach(format vst3 lv2)
    string(TOUPPER ${format} folder)
    nebrisk_add_test(nebrisk_host_validate_${format}
        COMMAND nebrisk-host validate
                "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/${folder}/NebriskTessit.${format}"
        LABELS e2e RUN_SERIAL TIMEOUT 600 ENVIRONMENT "HOME=${NEBRISK_HOST_TEST_HOME}")
endforeach()

if(TARGET NebriskRealtimeTests)
    nebrisk_add_test(realtime_safety COMMAND NebriskRealtimeTests LABELS unit TIMEOUT 600)
endif()

# The planted plug-in (tests/planted/): clean it passes the battery's general cases; with one
# fault switched on, the case that exists for that fault must fail, as VST3 and as LV2.
if(TARGET nebrisk-audio-thread-guard)
    juce_add_plugin(NebriskPlanted
        PRODUCT_NAME "NebriskPlanted"
        PLUGIN_NAME "Nebrisk Planted"
        COMPANY_NAME "Nebrisk"
        FORMATS VST3 LV2
        PLUGIN_MANUFACTURER_CODE Nbrk
        PLUGIN_CODE Tpla
        LV2URI "https://nebrisk.example/tests/planted"
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(NebriskPlanted PRIVATE tests/planted/PlantedPlugin.cpp)
    target_compile_definitions(NebriskPlanted
        PUBLIC
            JucePlugin_LV2URI="https://nebrisk.example/tests/planted"
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_VST3_CAN_REPLACE_VST2=0)
    target_link_libraries(NebriskPlanted
        PRIVATE juce::juce_audio_processors
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    # Every VST3 compiles JUCE's patched client module (cmake/JucePatches.cmake), which needs the
    # patched header before Debian's.
    target_include_directories(NebriskPlanted_VST3 BEFORE PRIVATE "${NEBRISK_JUCE_PATCHED}")

    nebrisk_add_test(audio_thread_guard_sees_bundles
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/planted/guard_sees_bundles.sh "$<TARGET_FILE:nebrisk-host>"
                "${CMAKE_CURRENT_BINARY_DIR}/NebriskPlanted_artefacts/$<CONFIG>/VST3/NebriskPlanted.vst3"
                "${CMAKE_CURRENT_BINARY_DIR}/NebriskPlanted_artefacts/$<CONFIG>/LV2/NebriskPlanted.lv2"
        LABELS e2e RUN_SERIAL TIMEOUT 300 ENVIRONMENT "HOME=${NEBRISK_HOST_TEST_HOME}")
    nebrisk_add_test(battery_cases_catch_planted_faults
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/planted/cases_catch_faults.sh "$<TARGET_FILE:nebrisk-host>"
                "${CMAKE_CURRENT_BINARY_DIR}/NebriskPlanted_artefacts/$<CONFIG>/VST3/NebriskPlanted.vst3"
                "${CMAKE_CURRENT_BINARY_DIR}/NebriskPlanted_artefacts/$<CONFIG>/LV2/NebriskPlanted.lv2"
        LABELS e2e RUN_SERIAL TIMEOUT 600 ENVIRONMENT "HOME=${NEBRISK_HOST_TEST_HOME}")
endif()
nebrisk_add_test(concurrency_stress COMMAND NebriskStressTests --seconds 3 LABELS unit TIMEOUT 300)

# The sanitizer build proves its UndefinedBehaviorSanitizer stops at a finding (the suite's
# overflow checks, the LV2 adapter's among them, rely on it), rather than printing and running on.
if(NEBRISK_SANITIZE STREQUAL "address")
    add_executable(nebrisk-ubsan-probe tests/sanitizers/ubsan_probe.cpp)
    nebrisk_add_test(ubsan_stops_at_a_finding
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/sanitizers/ubsan_stops.sh "$<TARGET_FILE:nebrisk-ubsan-probe>"
        LABELS unit)
endif()

# Under AddressSanitizer a host of Debian's that loads the sanitized plug-in needs ASan's runtime
# first in its process: a script that runs one puts NEBRISK_HOST_PRELOAD (empty otherwise) in
# front of it. Tests that load the plug-in into another program carry the foreign-host label, which
# `make asan` leaves out; lv2apply (with the runtime preloaded) and our own CLAP host run there.
set(NEBRISK_HOST_PRELOAD "")
if(NEBRISK_SANITIZE STREQUAL "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE NEBRISK_HOST_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# A third-party host: Debian's jalv runs the LV2 on a JACK dummy server, fed and recorded by
# nebrisk-jack-loop; the recording must equal nebrisk-render's output.
nebrisk_add_test(jalv_matches_render
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jalv_matches_render.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "$<TARGET_FILE:nebrisk-render>" "$<TARGET_FILE:nebrisk-jack-loop>"
    LABELS e2e foreign-host RUN_SERIAL TIMEOUT 300)

# Debian's lv2apply: a host with no features at all, one frame per run, equal to nebrisk-render.
nebrisk_add_test(lv2apply_matches_render
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lv2apply_matches_render.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "$<TARGET_FILE:nebrisk-render>"
    LABELS e2e RUN_SERIAL TIMEOUT 300 ENVIRONMENT "NEBRISK_HOST_PRELOAD=${NEBRISK_HOST_PRELOAD}")

# The .clap in our own CLAP host: the one export, the frozen parameter IDs and flags, texts,
# renders equal to nebrisk-render's (parameter events on their sample, no transport, a transport
# event mid-block, in place, on another thread, at another rate), hostile state streams, reload.
nebrisk_add_test(clap_host
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/clap_host.sh
            "${NEBRISK_CLAP_FILE}" "$<TARGET_FILE:nebrisk-clap-host>" "$<TARGET_FILE:nebrisk-render>"
    LABELS e2e TIMEOUT 300)
add_dependencies(NebriskTests nebrisk-clap-host NebriskTessit_CLAP)

# jalv.gtk3 opens the LV2's editor with the control ports set on its command line, and the
# editor shows them; screenshots into the build folder.
nebrisk_add_test(jalv_editor
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jalv_editor.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/e2e-screenshots"
    LABELS e2e foreign-host RUN_SERIAL TIMEOUT 180)

# The standalone app keeps its state from one run to the next.
nebrisk_add_test(standalone_state_across_runs
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/state_across_runs.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/full_pattern"
    LABELS e2e RUN_SERIAL STARTS_STANDALONE)

# The state fuzzer (built by `make fuzz-build` in its own folder) over its seed corpus only; a
# fuzzer that was not built fails the test.
set(NEBRISK_STATE_FUZZER
    "${CMAKE_CURRENT_SOURCE_DIR}/build-fuzz/NebriskStateFuzzer_artefacts/RelWithDebInfo/NebriskStateFuzzer"
    CACHE FILEPATH "The state fuzzer run over the seed corpus")
nebrisk_add_test(state_fuzz_corpus
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/run_corpus.sh
            "${NEBRISK_STATE_FUZZER}" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus"
    LABELS fuzz)

# What LV2 hosts read about the bundle: its class, its maker, the choices' scale points.
nebrisk_add_test(lv2_metadata
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lv2_metadata.sh "${NEBRISK_LV2_BUNDLE_DIR}"
    LABELS e2e TIMEOUT 60)

# Debian's Ardour 7, headless, hosts both bundles: discovery, a render bit-identical to
# nebrisk-render's, the glitch steps on Ardour's grid at 120 and 90 BPM, state and controls after
# reopening, factory presets picked from Ardour's list, the LV2 controls' units. `ctest -L ardour`
# runs it alone.
nebrisk_add_test(ardour_e2e
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/ardour_e2e.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "${NEBRISK_VST3_BUNDLE}" "$<TARGET_FILE:nebrisk-render>"
            "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_LV2_BUNDLE>" "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_VST3_DIR>"
            "${NEBRISK_PRESETS_STATE}"
    LABELS e2e foreign-host ardour RUN_SERIAL TIMEOUT 600)

# The JACK tests' judges on records made here, healthy and with planted faults: they leave out
# only what lies around a reported xrun, and still fail on a timing fault anywhere else.
nebrisk_add_test(jack_judges
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/judges_test.py
    LABELS unit)

# jalv on a JACK dummy server, with the JACK transport stopped and then rolling: the LV2's step
# clock runs on its own while stopped and follows the transport while rolling.
nebrisk_add_test(jalv_transport
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/jalv_transport.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "$<TARGET_FILE:nebrisk-jack-transport>"
    LABELS e2e foreign-host RUN_SERIAL TIMEOUT 180)

# The factory presets. lilv lists every preset for our URI, and jalv, loading a preset, plays
# what nebrisk-render plays.
nebrisk_add_test(presets_lv2
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/presets_lv2.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_LV2_BUNDLE>" "${NEBRISK_PRESETS_STATE}"
            "$<TARGET_FILE:nebrisk-render>" "$<TARGET_FILE:nebrisk-jack-loop>"
    LABELS e2e foreign-host RUN_SERIAL TIMEOUT 300)

# Debian's Audacity as a new user meets the LV2: registered as a valid effect at its first start,
# and a factory preset applied through its scripting pipe plays what nebrisk-render plays.
nebrisk_add_test(audacity_applies
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/audacity_applies.sh
            "${NEBRISK_LV2_BUNDLE_DIR}" "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_LV2_BUNDLE>" "${NEBRISK_PRESETS_STATE}"
            "$<TARGET_FILE:nebrisk-render>"
    LABELS e2e foreign-host RUN_SERIAL TIMEOUT 600)

# Each .vstpreset through JUCE's VST3 hosting into the built VST3: same state, and the same audio
# as nebrisk-render where no effect draws random numbers.
nebrisk_add_test(presets_vst3
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/presets_vst3.sh
            "$<TARGET_FILE:nebrisk-host>"
            "${CMAKE_CURRENT_BINARY_DIR}/NebriskTessit_artefacts/$<CONFIG>/VST3/NebriskTessit.vst3"
            "$<TARGET_PROPERTY:NebriskPresets,NEBRISK_VST3_DIR>" "${NEBRISK_PRESETS_STATE}"
            "$<TARGET_FILE:nebrisk-render>"
    LABELS e2e RUN_SERIAL TIMEOUT 300)

# The standalone app restores a preset's .state and saves the same bytes back.
nebrisk_add_test(presets_standalone
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/presets_standalone.sh
            "$<TARGET_FILE:NebriskTessit_Standalone>" "${NEBRISK_PRESETS_STATE}/rewind-and-brake.state"
    LABELS e2e RUN_SERIAL STARTS_STANDALONE)
