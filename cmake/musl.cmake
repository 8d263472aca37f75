# The hosted program is linked statically against musl: it runs on any Linux
# whatever its C library, and starts without a dynamic loader. g++ takes
# musl's C headers and C library through the specs file of Debian's
# musl-tools; no C++ library exists for musl here, so a C++ library header
# in the hosted code fails to compile.
#   ZANTYPE_MUSL_COMPILE_OPTIONS  for every source of the static program
#   ZANTYPE_MUSL_LINK_OPTIONS     for its link
find_program(ZANTYPE_MUSL_GCC musl-gcc)
if(NOT ZANTYPE_MUSL_GCC)
  message(FATAL_ERROR "musl-gcc not found: the hosted program is linked against musl "
                      "(Debian package musl-tools; make deps-run installs it)")
endif()
# The wrapper script names its specs file: -specs "/usr/lib/.../musl-gcc.specs".
file(STRINGS ${ZANTYPE_MUSL_GCC} specs_line REGEX "-specs")
string(REGEX MATCH "[^\" ]*musl-gcc\\.specs" ZANTYPE_MUSL_SPECS "${specs_line}")
if(NOT EXISTS "${ZANTYPE_MUSL_SPECS}")
  message(FATAL_ERROR "${ZANTYPE_MUSL_GCC} names no specs file that exists")
endif()

# musl has no kernel headers: a folder of just linux/, asm-generic/ and this
# architecture's asm/ (Debian's linux-libc-dev), searched after musl's own
# headers, so that nothing else of the system's include folder comes in.
find_path(ZANTYPE_KERNEL_INCLUDE linux/loop.h)
find_path(ZANTYPE_KERNEL_ASM_INCLUDE asm/unistd.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE}
          NO_DEFAULT_PATH PATHS ${ZANTYPE_KERNEL_INCLUDE})
if(NOT ZANTYPE_KERNEL_INCLUDE OR NOT ZANTYPE_KERNEL_ASM_INCLUDE)
  message(FATAL_ERROR "the kernel's headers were not found (Debian package linux-libc-dev)")
endif()
set(kernel_headers ${CMAKE_BINARY_DIR}/kernel-headers)
file(MAKE_DIRECTORY ${kernel_headers})
file(CREATE_LINK ${ZANTYPE_KERNEL_INCLUDE}/linux ${kernel_headers}/linux SYMBOLIC)
file(CREATE_LINK ${ZANTYPE_KERNEL_INCLUDE}/asm-generic ${kernel_headers}/asm-generic SYMBOLIC)
file(CREATE_LINK ${ZANTYPE_KERNEL_ASM_INCLUDE}/asm ${kernel_headers}/asm SYMBOLIC)

set(ZANTYPE_MUSL_COMPILE_OPTIONS -specs=${ZANTYPE_MUSL_SPECS} -idirafter ${kernel_headers})
# The program is linked at a fixed address (a static executable, not a
# position-independent one): its code needs no position-independent
# addressing either.
list(APPEND ZANTYPE_MUSL_COMPILE_OPTIONS -fno-pie)
# A start touches a few pages of the program's zeroed data, one fault each,
# and the small variables it needs lay scattered between buffers of many
# KiB that most runs never touch (an escaped path, a --set rehearsal).
# Objects of a page or more go into a section of their own after all the
# others (x86-64's medium code model), so that the small ones and the C
# library's lie together on three or four pages.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND ZANTYPE_MUSL_COMPILE_OPTIONS -mcmodel=medium -mlarge-data-threshold=4095)
endif()
# musl's C library and libgcc, nothing else (no C++ runtime).
set(ZANTYPE_MUSL_LINK_OPTIONS -specs=${ZANTYPE_MUSL_SPECS} -static -no-pie -nodefaultlibs)

# musl keeps real-time signals for itself below its SIGRTMIN (which is not
# glibc's): the tests take the program's range from here.
try_run(signals_ran signals_built ${CMAKE_BINARY_DIR}/real-time-signals
        ${CMAKE_SOURCE_DIR}/cmake/real_time_signals.cpp
        COMPILE_DEFINITIONS -specs=${ZANTYPE_MUSL_SPECS}
        LINK_OPTIONS ${ZANTYPE_MUSL_LINK_OPTIONS} LINK_LIBRARIES c
        RUN_OUTPUT_VARIABLE ZANTYPE_REAL_TIME_SIGNALS)
if(NOT signals_built OR NOT signals_ran EQUAL 0)
  message(FATAL_ERROR "a program built against musl did not build or run")
endif()
list(GET ZANTYPE_REAL_TIME_SIGNALS 0 ZANTYPE_SIGRTMIN)
list(GET ZANTYPE_REAL_TIME_SIGNALS 1 ZANTYPE_SIGRTMAX)
