# The installed manual page is doc/zantype.8 with the version in its footer:
# the .TH line's source field "zantype" becomes "zantype VERSION". The page
# in the source tree reads as it is (man doc/zantype.8); the build's copy,
# ${CMAKE_BINARY_DIR}/zantype.8, is the one installed and packaged.
set(ZANTYPE_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/doc/zantype.8)
set(ZANTYPE_MANUAL_PAGE ${CMAKE_BINARY_DIR}/zantype.8)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZANTYPE_MANUAL_SOURCE})
file(READ ${ZANTYPE_MANUAL_SOURCE} page)
string(REGEX REPLACE "(\n|^)(\\.TH ZANTYPE 8 [^ \n]+) zantype " "\\1\\2 \"zantype ${PROJECT_VERSION}\" "
       versioned "${page}")
if(versioned STREQUAL page)
  message(FATAL_ERROR "doc/zantype.8: no line '.TH ZANTYPE 8 DATE zantype ...' to put the version in")
endif()
file(WRITE ${ZANTYPE_MANUAL_PAGE}.new "${versioned}")
# Rewritten only when it changed, so that nothing depending on it is redone.
file(COPY_FILE ${ZANTYPE_MANUAL_PAGE}.new ${ZANTYPE_MANUAL_PAGE} ONLY_IF_DIFFERENT)
file(REMOVE ${ZANTYPE_MANUAL_PAGE}.new)
# Installed compressed, as manual pages are.
set(ZANTYPE_MANUAL_PAGE_GZ ${ZANTYPE_MANUAL_PAGE}.gz)
compress_for_install(${ZANTYPE_MANUAL_PAGE} ${ZANTYPE_MANUAL_PAGE_GZ})
