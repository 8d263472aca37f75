# Compiles sources for a real-mode DOS program with the machine's own g++
# (add_real_mode_objects) and links them to a flat .COM (link_com_program):
# 32-bit code with operand- and address-size prefixes, freestanding, no C++
# runtime. The object files land in ${CMAKE_BINARY_DIR}/real_mode/.
set(REAL_MODE_CXX_FLAGS
  -m16 -march=i386 -Os -mpreferred-stack-boundary=2 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
  -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
  -fno-builtin -nostdlib -nostdinc++ -Wall -Wextra -Werror
  "-DZANTYPE_VERSION=\"${PROJECT_VERSION}\"")

function(add_real_mode_objects out_var)
  set(objects)
  foreach(src ${ARGN})
    string(REPLACE "/" "_" stem "${src}")
    string(REGEX REPLACE "\\.cpp$" "" stem "${stem}")
    set(obj ${CMAKE_BINARY_DIR}/real_mode/${stem}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/real_mode
      COMMAND ${CMAKE_CXX_COMPILER} ${REAL_MODE_CXX_FLAGS} -I${CMAKE_SOURCE_DIR}
              -MD -MF ${obj}.d -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
      DEPENDS ${CMAKE_SOURCE_DIR}/${src}
      DEPFILE ${obj}.d
      COMMENT "real mode: ${src}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

set(ZANTYPE_COM_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)

# link_com_program(TARGET OUTPUT objects...): one .COM from real-mode objects,
# the one with the section .text.start first.
function(link_com_program target output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -T ${ZANTYPE_COM_LINKER_SCRIPT} --orphan-handling=error
            -Map=${output}.map -o ${output} ${ARGN}
    DEPENDS ${ARGN} ${ZANTYPE_COM_LINKER_SCRIPT}
    COMMENT "linking ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
