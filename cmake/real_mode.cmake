# Compiles sources for a real-mode DOS program with the machine's own g++
# (add_real_mode_objects) and links them to a flat .COM (link_com_program):
# 32-bit code with operand- and address-size prefixes, freestanding, no C++
# runtime. The object files land in ${CMAKE_BINARY_DIR}/real_mode/.
set(REAL_MODE_CXX_FLAGS
  -m16 -march=i386 -Os -mpreferred-stack-boundary=2 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
  -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
  -fno-builtin -nostdlib -nostdinc++ -Wall -Wextra -Werror
  "-DZANTYPE_VERSION=\"${PROJECT_VERSION}\"")

# What makes ZANTYPE.COM small (add_small_real_mode_objects and
# link_small_com_program): optimised for size before speed everywhere (-Oz:
# small constants loaded by push and pop, say), no frame pointer, data
# aligned only as the ABI asks, up to three arguments in registers with the
# callee taking them off the stack, the whole program optimised as one at
# the link, and two optimisations left out that trade registers for code
# (expressions moved into their uses, loop invariants hoisted): with every
# 32-bit instruction prefixed in real mode, the spills they cause cost more
# than they save. The calling convention binds everything that calls or is
# called from assembly: the start-up enters run_program, which takes no
# arguments, and the memory functions and the interrupt wrappers are C++
# compiled with these same flags (the memory functions without the
# link-time optimisation, add_late_real_mode_objects). The objects are fat:
# besides the intermediate code they hold machine code, which the real-mode
# check of the core reads.
set(REAL_MODE_SIZE_FLAGS
  -Oz -fomit-frame-pointer -malign-data=abi -mregparm=3 -mrtd -flto -ffat-lto-objects
  -fno-forward-propagate -fno-move-loop-invariants)

function(compile_real_mode_objects out_var flags)
  set(objects)
  foreach(src ${ARGN})
    string(REPLACE "/" "_" stem "${src}")
    string(REGEX REPLACE "\\.cpp$" "" stem "${stem}")
    set(obj ${CMAKE_BINARY_DIR}/real_mode/${stem}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/real_mode
      COMMAND ${CMAKE_CXX_COMPILER} ${REAL_MODE_CXX_FLAGS} ${flags} -I${CMAKE_SOURCE_DIR}
              -MD -MF ${obj}.d -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
      DEPENDS ${CMAKE_SOURCE_DIR}/${src}
      DEPFILE ${obj}.d
      COMMENT "real mode: ${src}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

function(add_real_mode_objects out_var)
  compile_real_mode_objects(objects "" ${ARGN})
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

function(add_small_real_mode_objects out_var)
  compile_real_mode_objects(objects "${REAL_MODE_SIZE_FLAGS}" ${ARGN})
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# Functions that only the compiler's own calls reach (memset, memcpy, ...),
# for link_small_com_program: the code generator makes those calls after the
# link-time optimisation, which therefore cannot see them. Compiled without
# it, one section each, they are linked as plain objects: the linker resolves
# the calls the optimised code makes and drops every function no code calls.
function(add_late_real_mode_objects out_var)
  compile_real_mode_objects(objects "${REAL_MODE_SIZE_FLAGS};-fno-lto;-ffunction-sections" ${ARGN})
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

# link_small_com_program(TARGET OUTPUT KEEP symbols... OBJECTS objects...):
# the same from objects of add_small_real_mode_objects and
# add_late_real_mode_objects, linked through the compiler driver so that the
# link-time optimisation runs. KEEP names what only assembly reaches (the
# start-up's entry into C++): the optimiser cannot see those calls and would
# drop the functions. The link makes an ELF file first (OUTPUT.elf), whose
# sections no code refers to are left out (a flat binary cannot be linked
# so), then the flat image is copied out of it.
function(link_small_com_program target output)
  cmake_parse_arguments(PARSE_ARGV 2 link "" "" "KEEP;OBJECTS")
  set(keep)
  foreach(symbol ${link_KEEP})
    list(APPEND keep -u ${symbol})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_CXX_COMPILER} ${REAL_MODE_CXX_FLAGS} ${REAL_MODE_SIZE_FLAGS} ${keep}
            -T ${ZANTYPE_COM_LINKER_SCRIPT} -no-pie -Wl,-m,elf_i386 -Wl,--oformat=elf32-i386
            -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments
            -Wl,--orphan-handling=error -Wl,-Map=${output}.map -o ${output}.elf ${link_OBJECTS}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${output}.elf ${output}
    DEPENDS ${link_OBJECTS} ${ZANTYPE_COM_LINKER_SCRIPT}
    COMMENT "linking ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
