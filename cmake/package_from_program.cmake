# Read by cpack when it makes the package, with ZANTYPE_PACKAGED_PROGRAM the
# program as built: the package's Depends is what that program needs.
# Dynamically linked, dpkg-shlibdeps names the packages of its libraries
# (with the versions their symbols need); linked statically it needs none,
# and lintian is told that it is so on purpose.
find_program(ZANTYPE_READELF readelf)
if(NOT ZANTYPE_READELF)
  message(FATAL_ERROR "readelf (binutils) is needed to see what ${ZANTYPE_PACKAGED_PROGRAM} needs")
endif()
execute_process(COMMAND ${ZANTYPE_READELF} --dynamic --program-headers ${ZANTYPE_PACKAGED_PROGRAM}
                OUTPUT_VARIABLE elf RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${ZANTYPE_PACKAGED_PROGRAM}")
endif()
file(REMOVE_RECURSE ${ZANTYPE_PACKAGE_EXTRA})
if(elf MATCHES "\\(NEEDED\\)" OR elf MATCHES "program interpreter")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  file(WRITE ${ZANTYPE_PACKAGE_EXTRA}/share/lintian/overrides/zantype
       "# Linked statically on purpose: it runs on any Linux, from any rescue system,\n"
       "# whatever its C library.\n"
       "zantype: statically-linked-binary [usr/sbin/zantype]\n")
  # Under the package's root, beside what cmake --install put under /usr.
  list(APPEND CPACK_INSTALLED_DIRECTORIES ${ZANTYPE_PACKAGE_EXTRA} usr)
endif()
