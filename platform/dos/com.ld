/* A .COM program: one flat image loaded at offset 0x100 of its segment,
   after the program segment prefix. Code, data and stack share the segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  /* The first byte of the file is where DOS jumps to. */
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Nothing runs constructors here: the program has to do without them. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run in the DOS program")
  /* The linker makes these for dynamic linking, which a .COM never does. */
  .got : { *(.got .got.plt .igot.plt .iplt .rel.got .rel.iplt) }
  ASSERT(SIZEOF(.got) == 0, "the DOS program needs no dynamic linking")
  /* Not stored in the file: the start-up code zeroes it. */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  __bss_size = __bss_end - __bss_start;
  /* Leave at least 4 KiB of the segment to the stack below 0xFFFE. */
  ASSERT(__bss_end <= 0xF000, "the program leaves too little room for its stack")
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
