# Build-time patches of Debian's JUCE 7.0.5 for the VST3 (docs/juce-patches.md says what each one
# answers). JUCE's plug-in client module is copied into the build tree with the few texts below
# replaced; each text must occur exactly once, or the configure fails: a newer JUCE has changed
# the code, and the patch is either no longer needed or must be looked at again. The rest of
# Debian's JUCE is used as it is.
#
# Included by the top-level CMakeLists after juce_add_plugin; also runs as a script, which the
# juce_patches test uses to try the patches on a JUCE tree of its choosing:
#   cmake -DJUCE_MODULES=DIR -DOUT=DIR -P cmake/JucePatches.cmake

# nebrisk_patch_juce_file(OUT MODULES FILE  OLD NEW [OLD NEW ...])
# Writes MODULES/FILE to OUT/FILE with each OLD replaced by its NEW; the copy is rewritten only
# when its text changes, so a configure does not rebuild the wrapper.
function(nebrisk_patch_juce_file out modules path)
    set(source "${modules}/${path}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "JUCE patch: ${source} is missing")
    endif()
    # file(READ) drops the carriage returns of JUCE's CRLF files; they are put back on writing,
    # so that the copy differs from the original only where it is patched.
    file(READ "${source}" text)
    file(READ "${source}" head LIMIT 4096 HEX)

    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 3 ${last} 2)
        math(EXPR j "${i} + 1")
        set(old "${ARGV${i}}")
        set(new "${ARGV${j}}")
        string(FIND "${text}" "${old}" first)
        string(FIND "${text}" "${old}" final REVERSE)
        if(first EQUAL -1 OR NOT first EQUAL final)
            if(first EQUAL -1)
                set(found "is not in")
            else()
                set(found "occurs more than once in")
            endif()
            message(FATAL_ERROR "JUCE patch: the text to replace ${found} ${source}:\n${old}\n"
                                "This JUCE differs from 7.0.5: see docs/juce-patches.md before building.")
        endif()
        string(REPLACE "${old}" "${new}" text "${text}")
    endforeach()

    if(head MATCHES "0d0a")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    set(target "${out}/${path}")
    file(WRITE "${target}.new" "${text}")
    file(COPY_FILE "${target}.new" "${target}" ONLY_IF_DIFFERENT)
    file(REMOVE "${target}.new")
endfunction()

# nebrisk_patch_juce(OUT MODULES)
# The patched client module and the one patched header of juce_audio_processors, under OUT.
function(nebrisk_patch_juce out modules)
    set(client juce_audio_plugin_client)
    set(wrapper ${client}/VST3/juce_VST3_Wrapper.cpp)
    set(common juce_audio_processors/format_types/juce_VST3Common.h)

    # The wrapper includes its module's other files by relative path: the whole module comes along.
    file(COPY "${modules}/${client}" DESTINATION "${out}" PATTERN juce_VST3_Wrapper.cpp EXCLUDE)
    file(MAKE_DIRECTORY "${out}/juce_audio_processors/format_types")

    nebrisk_patch_juce_file("${out}" "${modules}" "${common}"
        # The client's channel mapper copies a std::vector on the audio thread, every block
        # (JUCE 0889588ae4, in 7.0.6, takes a reference).
        [=[const auto mapping = map[busIndex];]=]
        [=[const auto& mapping = map[busIndex];]=]
        # The restarter can always defer; the edit controller's state call uses it.
        [=[
    void restart (int32 newFlags)
    {]=]
        [=[
    void restartAsync (int32 newFlags)
    {
        flags.fetch_or (newFlags);
        triggerAsyncUpdate();
    }

    void restart (int32 newFlags)
    {]=])

    nebrisk_patch_juce_file("${out}" "${modules}" "${wrapper}"
        # Ardour 7.3 holds a lock around setComponentState that its restartComponent takes again
        # (fixed in Ardour 7.4, 3c57085756): tell the host once the call has returned.
        [=[
        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);]=]
        [=[
        if (getComponentHandler() != nullptr)
            componentRestarter.restartAsync (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);]=])
endfunction()

# nebrisk_patch_juce_image_codecs(OUT MODULES REPLACEMENT)
# The Windows build's juce_graphics under OUT: JUCE's PNG and JPEG loaders, which need libpng and
# libjpeg, give way to the file REPLACEMENT.
function(nebrisk_patch_juce_image_codecs out modules replacement)
    file(COPY "${modules}/juce_graphics" DESTINATION "${out}" PATTERN juce_graphics.cpp EXCLUDE)
    nebrisk_patch_juce_file("${out}" "${modules}" juce_graphics/juce_graphics.cpp
        [=[
#include "image_formats/juce_JPEGLoader.cpp"
#include "image_formats/juce_PNGLoader.cpp"
]=]
        "
#include \"${replacement}\"
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    foreach(var JUCE_MODULES OUT)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "JucePatches: ${var} is not set")
        endif()
    endforeach()
    nebrisk_patch_juce("${OUT}" "${JUCE_MODULES}")
    return()
endif()

get_target_property(nebrisk_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(NEBRISK_JUCE_PATCHED "${CMAKE_CURRENT_BINARY_DIR}/juce-patched")
nebrisk_patch_juce("${NEBRISK_JUCE_PATCHED}" "${nebrisk_juce_modules}")
# A JUCE upgrade configures again, and so checks the patches again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${nebrisk_juce_modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "${nebrisk_juce_modules}/juce_audio_processors/format_types/juce_VST3Common.h")

# The VST3 compiles the patched client module, and finds the patched header before Debian's.
get_target_property(nebrisk_vst3_client juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
string(REPLACE "${nebrisk_juce_modules}/juce_audio_plugin_client/" "${NEBRISK_JUCE_PATCHED}/juce_audio_plugin_client/"
    nebrisk_vst3_client "${nebrisk_vst3_client}")
if(NOT "${NEBRISK_JUCE_PATCHED}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp" IN_LIST nebrisk_vst3_client)
    message(FATAL_ERROR "JUCE patch: JUCE's VST3 client target does not compile juce_audio_plugin_client_VST3.cpp")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${nebrisk_vst3_client}")
target_include_directories(NebriskTessit_VST3 BEFORE PRIVATE "${NEBRISK_JUCE_PATCHED}")
