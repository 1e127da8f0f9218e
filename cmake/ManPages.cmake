# Man pages written at build time by help2man from each program's own --help and --version,
# installed gzip-compressed as Debian expects.
find_program(TAVRIN_HELP2MAN help2man)
find_program(TAVRIN_GZIP gzip)
if(TAVRIN_HELP2MAN AND TAVRIN_GZIP)
    set(tavrin_man_default ON)
else()
    set(tavrin_man_default OFF)
endif()
option(TAVRIN_MAN "Write the man pages with help2man" ${tavrin_man_default})
if(TAVRIN_MAN AND NOT (TAVRIN_HELP2MAN AND TAVRIN_GZIP))
    message(FATAL_ERROR "TAVRIN_MAN needs help2man and gzip: scripts/deps.sh build package")
endif()

# tavrin_man_page(<target> <include file> [COMPONENT <component>]): section 1 page of the
# program, with the sections --help does not give (name, files, environment) from the include
# file. With COMPONENT it is installed only when that component is asked for.
function(tavrin_man_page target include)
    if(NOT TAVRIN_MAN)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPONENT" "")
    set(include "${CMAKE_CURRENT_SOURCE_DIR}/${include}")
    set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
    add_custom_command(
        OUTPUT "${page}.gz"
        # The build tree's own resources answer --version, whatever the environment names; a
        # sanitized build must not fail help2man over a leak report at exit.
        COMMAND "${CMAKE_COMMAND}" -E env --unset=TAVRIN_BUNDLE_DIR ASAN_OPTIONS=detect_leaks=0
                "${TAVRIN_HELP2MAN}" --no-info --section=1 "--include=${include}"
                "--output=${page}" "$<TARGET_FILE:${target}>"
        # -n leaves the time and name out of the gzip header, so equal pages give equal files.
        COMMAND "${TAVRIN_GZIP}" -9nf "${page}"
        DEPENDS ${target} "${include}"
        COMMENT "Writing the man page ${target}(1)"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS "${page}.gz")
    if(arg_COMPONENT)
        install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
                COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
    else()
        install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    endif()
endfunction()
