# share/doc/zantype/changelog.gz: CHANGES in the form of a Debian changelog,
# which a package without one would lack. In CHANGES each release starts
# with "zantype VERSION (YYYY-MM-DD)"; its other lines are items, "- " an
# item's start and two blanks its continuation, any other line an item of
# its own.
set(ZANTYPE_CHANGES ${CMAKE_SOURCE_DIR}/CHANGES)
set(ZANTYPE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZANTYPE_CHANGES})
file(STRINGS ${ZANTYPE_CHANGES} lines)
set(changelog "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^zantype ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2} OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_failed)
    if(date_failed)
      message(FATAL_ERROR "CHANGES: no date in '${line}'")
    endif()
    string(APPEND changelog "${trailer}zantype (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${ZANTYPE_MAINTAINER}  ${date}\n\n")
  elseif(line MATCHES "^- (.*)")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    string(APPEND changelog "  * ${line}\n")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "CHANGES: no line 'zantype VERSION (YYYY-MM-DD)'")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${CMAKE_BINARY_DIR}/changelog "${changelog}${trailer}")
execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/changelog OUTPUT_FILE ${ZANTYPE_CHANGELOG_GZ}
                RESULT_VARIABLE gzip_failed)
if(gzip_failed)
  message(FATAL_ERROR "gzip could not compress ${CMAKE_BINARY_DIR}/changelog")
endif()
