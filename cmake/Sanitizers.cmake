# -DNEBRISK_SANITIZE=address (ASan + UBSan) or =thread (TSan); driven by `make asan` / `make tsan`.
set(NEBRISK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(NEBRISK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(NEBRISK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT NEBRISK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "NEBRISK_SANITIZE must be empty, address or thread")
endif()

# JUCE's module sources (each a whole module in one file) take most of a sanitized build's time at
# -O2 with full debug information; at -O1 with line tables they compile in about half, still
# instrumented, with file and line in every report. Our own sources keep the build type's flags.
# The fuzzer's build (cmake/Fuzz.cmake, -O1 already) takes the line tables too. Called once JUCE
# is found and its VST3 client patched (cmake/JucePatches.cmake).
function(nebrisk_lighter_sanitized_juce modules patched)
    if(NEBRISK_SANITIZE STREQUAL "" AND NOT NEBRISK_FUZZ)
        return()
    endif()

    file(GLOB juce_module_sources "${modules}/*/juce_*.cpp" "${patched}/*/juce_*.cpp")
    if(NOT juce_module_sources)
        message(FATAL_ERROR "Sanitizers: no JUCE module sources under ${modules}")
    endif()
    set_source_files_properties(${juce_module_sources} PROPERTIES COMPILE_OPTIONS "-O1;-g1")
endfunction()
