# Lets a test or tool target compile against the plug-in's shared code: the same JUCE
# include paths and definitions, and the static library the plug-in formats link.
function(nebrisk_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:NebriskTessit,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:NebriskTessit,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:NebriskTessit,COMPILE_OPTIONS>)
    target_link_libraries(${target} PRIVATE NebriskTessit
        juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
endfunction()
