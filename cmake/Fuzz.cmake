# libFuzzer target for the saved-state reader (clang only). `make fuzz` configures its own build
# folder with -DNEBRISK_FUZZ=ON; the target compiles the processor's sources and only the JUCE
# modules they need, all with the fuzzer's coverage and the address and undefined-behaviour sanitizers.
option(NEBRISK_FUZZ "Build the saved-state fuzzer (needs clang)" OFF)

if(NOT NEBRISK_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NEBRISK_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
endif()

juce_add_console_app(NebriskStateFuzzer PRODUCT_NAME "NebriskStateFuzzer")

# The plug-in's own source files as listed so far (a generator expression would also bring the
# sources of every JUCE module the plug-in links).
get_target_property(nebrisk_own_sources NebriskTessit SOURCES)
target_sources(NebriskStateFuzzer PRIVATE tests/fuzz/StateFuzzer.cpp ${nebrisk_own_sources})
target_include_directories(NebriskStateFuzzer PRIVATE source tests)
# The plug-in's definitions, less the one the console app sets itself.
target_compile_definitions(NebriskStateFuzzer PRIVATE
    $<FILTER:$<TARGET_PROPERTY:NebriskTessit,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_STANDALONE_APPLICATION>)

set(NEBRISK_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_compile_options(NebriskStateFuzzer PRIVATE -O1 -g ${NEBRISK_FUZZ_FLAGS})
target_link_options(NebriskStateFuzzer PRIVATE ${NEBRISK_FUZZ_FLAGS})
target_link_libraries(NebriskStateFuzzer PRIVATE juce::juce_audio_processors juce::juce_dsp)
