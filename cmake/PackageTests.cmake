# The packages, built by cpack from this build (as `make package` does) and checked as an
# installed system would see them. Not in sanitized builds, which are never packaged.
if(NOT BUILD_TESTING OR NOT NEBRISK_SANITIZE STREQUAL "")
    return()
endif()

set(NEBRISK_PACKAGE_CHECK_DIR "${CMAKE_CURRENT_BINARY_DIR}/package-check")
set(nebrisk_package_tests "${CMAKE_CURRENT_SOURCE_DIR}/tests/package")

add_test(NAME package_build
    COMMAND bash "${nebrisk_package_tests}/build.sh" "${CMAKE_CURRENT_BINARY_DIR}" "${NEBRISK_PACKAGE_CHECK_DIR}"
            "${PROJECT_VERSION}")
set_tests_properties(package_build PROPERTIES FIXTURES_SETUP nebrisk_packages LABELS package TIMEOUT 900)

foreach(check lintian contents symbols plugins app archive)
    add_test(NAME package_${check}
        COMMAND bash "${nebrisk_package_tests}/${check}.sh" "${NEBRISK_PACKAGE_CHECK_DIR}" "${PROJECT_VERSION}")
    set_tests_properties(package_${check} PROPERTIES FIXTURES_REQUIRED nebrisk_packages LABELS package)
endforeach()
# No path of this tree in what is installed, and where the installed nebrisk-render looks.
add_test(NAME package_paths
    COMMAND bash "${nebrisk_package_tests}/paths.sh" "${NEBRISK_PACKAGE_CHECK_DIR}" "${PROJECT_VERSION}"
            "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(package_paths PROPERTIES FIXTURES_REQUIRED nebrisk_packages LABELS package)
set_tests_properties(package_lintian PROPERTIES TIMEOUT 600)
set_tests_properties(package_plugins package_app PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)

# `make install`'s per-user layout.
add_test(NAME package_user_install
    COMMAND bash "${nebrisk_package_tests}/user_install.sh" "${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(package_user_install PROPERTIES LABELS package)
