# Gives the one version, VANTORO_VERSION of the top CMakeLists.txt, which begins with the
# numeric project version, to everything that shows it: the header vantoro/version.h for both programs (target vantoro_version), the manual pages
# and the AppStream data through configure_file, and the file VERSION in the build folder
# for the scripts that check a build. The Debian package's version is the last entry of
# debian/changelog, which must name the same version, or configuring fails.
string(FIND "${VANTORO_VERSION}" "${PROJECT_VERSION}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "VANTORO_VERSION ${VANTORO_VERSION} does not begin with the project version ${PROJECT_VERSION}")
endif()

set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
if(EXISTS ${changelog})
    file(STRINGS ${changelog} entry LIMIT_COUNT 1)
    if(NOT entry MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
        message(FATAL_ERROR "debian/changelog does not begin with an entry: ${entry}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL VANTORO_VERSION)
        message(FATAL_ERROR "debian/changelog's last entry is version ${CMAKE_MATCH_1}, the code's is ${VANTORO_VERSION}: add an entry")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/generated/vantoro/version.h @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/VERSION CONTENT "${VANTORO_VERSION}\n")
add_library(vantoro_version INTERFACE)
target_include_directories(vantoro_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
