# vantoro_install_manpage(PAGE): installs a roff manual page of section 1 with the version
# filled in (@VANTORO_VERSION@), compressed with gzip -9n as Debian wants it (no name or
# time stamp in the archive), under share/man/man1.
function(vantoro_install_manpage page)
    get_filename_component(name ${page} NAME)
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
    configure_file(${page} ${configured} @ONLY)
    set(compressed ${configured}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9n -c ${configured} > ${compressed}
        DEPENDS ${configured}
        COMMENT "Compressing the manual page ${name}"
        VERBATIM)
    add_custom_target(manpage_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
