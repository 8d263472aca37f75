# make deb: a Debian package of what cmake --install installs, under /usr,
# named build/zantype_VERSION_ARCH.deb. CPack writes the archive itself;
# dpkg only names the architecture.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zantype)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the partition roles on the hard disks of a ZAN PC")
# After the summary, lines of at most 80 characters: the control file keeps
# them as they are.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zantype lists the partition entries of BIOS hard disks 0x80 and 0x81 and
changes the role of a partition (ZAN, read-only, write/read) on disk images
or block devices. ZANTYPE.COM, the same editor as a DOS program, comes with
it.")
set(CPACK_PACKAGE_CONTACT "${ZANTYPE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the program as built, when cpack runs: what it needs of
# shared libraries, or nothing when it is linked statically.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package-from-program.cmake CONTENT "\
set(ZANTYPE_PACKAGED_PROGRAM \"$<TARGET_FILE:zantype>\")
set(ZANTYPE_PACKAGE_EXTRA \"${CMAKE_BINARY_DIR}/package-extra\")
include(\"${CMAKE_SOURCE_DIR}/cmake/package_from_program.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package-from-program.cmake)
find_program(ZANTYPE_DPKG dpkg)
if(ZANTYPE_DPKG)
  execute_process(COMMAND ${ZANTYPE_DPKG} --print-architecture
                  OUTPUT_VARIABLE ZANTYPE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(ZANTYPE_DEB_ARCH amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZANTYPE_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME zantype_${PROJECT_VERSION}_${ZANTYPE_DEB_ARCH}.deb)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
