# Cross-compiling for Windows x64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the posix
# thread model, which JUCE's std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NEBRISK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NEBRISK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEBRISK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${NEBRISK_MINGW}-windres)

# Libraries and headers from the MinGW tree only; programs (juceaide, rsvg-convert) from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NEBRISK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's JUCE is the build machine's package: its CMake files, its module sources and its
# prebuilt juceaide are used as they are, outside the re-rooted search.
file(GLOB NEBRISK_JUCE_CONFIG_DIRS /usr/lib/*/cmake/JUCE-*)
list(SORT NEBRISK_JUCE_CONFIG_DIRS)
if(NEBRISK_JUCE_CONFIG_DIRS AND NOT JUCE_DIR)
    list(GET NEBRISK_JUCE_CONFIG_DIRS -1 NEBRISK_JUCE_CONFIG_DIR)
    set(JUCE_DIR "${NEBRISK_JUCE_CONFIG_DIR}" CACHE PATH "Debian's JUCE CMake package")
endif()

# Everything static: the plug-in and the programs import Windows' own DLLs only, none of
# MinGW's runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
