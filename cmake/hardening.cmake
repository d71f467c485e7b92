# Builds as Debian builds its packages: with the flags of dpkg-buildflags (Debian:
# dpkg-dev) and every hardening feature on, which adds immediate binding (-Wl,-z,now) to
# the defaults: stack protector, fortified libc calls, format checks, read-only
# relocations. Position-independent executables need nothing here: they are the
# compiler's default. The build type still chooses optimisation and debug information,
# so a Release build stays -O3 and RelWithDebInfo stays -O2 -g. The sanitized build goes
# without (its instrumentation is the point there), and so does a Debug build, where
# fortified calls would warn that they need optimisation.
if(VANTORO_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
endif()

find_program(VANTORO_DPKG_BUILDFLAGS dpkg-buildflags
             DOC "dpkg-buildflags, for Debian's hardening flags (optional)")
if(NOT VANTORO_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found (Debian: dpkg-dev): building without Debian's hardening flags")
    return()
endif()

# The flags of one variable of dpkg-buildflags as a list. It runs in the source folder,
# so its file prefix map makes the build's file names relative to it.
function(vantoro_dpkg_buildflags variable out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${VANTORO_DPKG_BUILDFLAGS} --get ${variable}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

vantoro_dpkg_buildflags(CPPFLAGS VANTORO_HARDENING_CPPFLAGS)
vantoro_dpkg_buildflags(CXXFLAGS VANTORO_HARDENING_CXXFLAGS)
vantoro_dpkg_buildflags(LDFLAGS VANTORO_HARDENING_LDFLAGS)
list(FILTER VANTORO_HARDENING_CXXFLAGS EXCLUDE REGEX "^-(O|g)")
add_compile_options(${VANTORO_HARDENING_CPPFLAGS} ${VANTORO_HARDENING_CXXFLAGS})
add_link_options(${VANTORO_HARDENING_LDFLAGS})
list(JOIN VANTORO_HARDENING_CPPFLAGS " " shown_cppflags)
list(JOIN VANTORO_HARDENING_CXXFLAGS " " shown_cxxflags)
list(JOIN VANTORO_HARDENING_LDFLAGS " " shown_ldflags)
message(STATUS "Hardening flags of dpkg-buildflags: ${shown_cppflags} ${shown_cxxflags}; linking: ${shown_ldflags}")
