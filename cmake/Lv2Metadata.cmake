# After JUCE's helper writes the LV2 bundle's Turtle files, this adds the plug-in's class and maker
# and mends what JUCE 7.0.5 gets wrong for hosts (cmake/scripts/FinishLv2Bundle.cmake says what).
add_custom_command(TARGET NebriskTessit_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DBUNDLE=$<TARGET_FILE_DIR:NebriskTessit_LV2>"
            "-DURI=$<TARGET_PROPERTY:NebriskTessit,JUCE_LV2URI>"
            "-DNAME=$<TARGET_PROPERTY:NebriskTessit,JUCE_COMPANY_NAME>"
            "-DHOMEPAGE=$<TARGET_PROPERTY:NebriskTessit,JUCE_COMPANY_WEBSITE>"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/FinishLv2Bundle.cmake"
    VERBATIM)
