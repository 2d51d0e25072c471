# `make package` (CPack): a Debian package of the system layout and a portable .tar.gz of the
# portable one (see Install.cmake). cmake/PackageOptions.cmake picks each generator's layout.
set(CPACK_PACKAGE_NAME nebrisk-tessit)
set(CPACK_PACKAGE_VENDOR Nebrisk)
set(CPACK_PACKAGE_CONTACT "Nebrisk <packages@nebrisk.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://nebrisk.example")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "distortion and glitch audio effect (LV2, VST3, CLAP, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
"Nebrisk Tessit is a stereo audio effect: a 4x-oversampled drive stage with
four distortion modes (hard clip, soft clip, bitcrush, foldback), a resonant
state-variable filter, dry/wet mix and output gain, and a tempo-synced 16-step
glitch sequencer (stutter, tape stop, crush, reverse, gate).

This package holds the LV2, VST3 and CLAP plug-ins, the standalone app for
ALSA and JACK, and the command-line tools nebrisk-render (offline rendering),
nebrisk-bench and nebrisk-host (plug-in validation and timing).")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageOptions.cmake")
set(CPACK_SOURCE_GENERATOR "")

# Debian: dependencies from the binaries (dpkg-shlibdeps), plus the X11 libraries that JUCE opens
# at run time rather than links; JACK is opened at run time too, and is optional.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0, libxss1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The portable archive: one folder named after the package, holding only the portable layout.
# (The Debian package keeps Debian's own file name.)
set(CPACK_PACKAGE_FILE_NAME "nebrisk-tessit-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_ARCHIVE_PORTABLE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")

include(CPack)
