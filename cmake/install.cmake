# cmake --install (make install PREFIX=..., and the package of make deb): the
# hosted program, its manual page, its bash completion, the DOS program
# beside them and the licence as the copyright file.
include(GNUInstallDirs)
include(cmake/manual_page.cmake)
install(TARGETS zantype RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZANTYPE_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_SOURCE_DIR}/platform/posix/command_line/zantype-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zantype)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${CMAKE_SOURCE_DIR}/CHANGES DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET zantype_com)
  install(FILES ${CMAKE_BINARY_DIR}/ZANTYPE.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/zantype)
endif()
include(cmake/package.cmake)
