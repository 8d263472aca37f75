# cmake --install (make install PREFIX=...): the hosted program, its manual
# page and the DOS program beside them.
include(GNUInstallDirs)
install(TARGETS zantype RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/zantype.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET zantype_com)
  install(FILES ${CMAKE_BINARY_DIR}/ZANTYPE.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/zantype)
endif()
