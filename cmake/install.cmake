# cmake --install (make install PREFIX=..., and the package of make deb): the
# hosted program, its manual page (compressed), its bash completion, the
# schema of its JSON documents, the DOS program beside them, the licence as
# the copyright file and the changes, also as a Debian changelog.
include(GNUInstallDirs)
# Whoever builds the package names themselves here (cmake -DZANTYPE_MAINTAINER=...):
# the package's Maintainer and the changelog's signature.
set(ZANTYPE_MAINTAINER "zantype maintainers <zantype@example.org>"
    CACHE STRING "The maintainer of make deb's package, as NAME <ADDRESS>")
# Compresses file `input` into `output` (gzip -9n: no name, no time, so the
# same input gives the same bytes), for the files installed compressed.
function(compress_for_install input output)
  execute_process(COMMAND gzip -9n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE gzip_failed)
  if(gzip_failed)
    message(FATAL_ERROR "gzip could not compress ${input}")
  endif()
endfunction()
include(cmake/manual_page.cmake)
include(cmake/debian_changelog.cmake)
# An administrator's tool (its page is in section 8): sbin, as /usr/sbin in the
# package.
install(TARGETS zantype RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(FILES ${ZANTYPE_MANUAL_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_SOURCE_DIR}/platform/posix/text/zantype-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zantype)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${CMAKE_SOURCE_DIR}/CHANGES ${ZANTYPE_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The JSON Schema of the --json documents, for scripts that check them.
install(FILES ${CMAKE_SOURCE_DIR}/doc/zantype-format-1.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zantype)
if(TARGET zantype_com)
  install(FILES ${CMAKE_BINARY_DIR}/ZANTYPE.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/zantype)
endif()
include(cmake/package.cmake)
