# Run by CPack once it has installed the files of the package into its staging folder
# (CPACK_PRE_BUILD_SCRIPTS), before it packs them: removes from every ELF file the
# sections a program never needs at run time, .comment (the compiler's version) and
# .note, as Debian strips its packages. CPACK_STRIP_FILES has already removed the
# symbols and the debug information. Every ELF file is found by its first bytes, so a
# program added to the package later is stripped too.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(
            COMMAND "${CPACK_VANTORO_STRIP}" --remove-section=.comment --remove-section=.note
                    "${file}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
