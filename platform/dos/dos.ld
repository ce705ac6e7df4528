/* The flat image of a kalmor program on DOS (start.S, mz_header.py).
 *
 * Offsets are those of a .COM: the image starts at PSP:0100.  g++ -m16
 * reaches a static it names directly through a 16-bit displacement
 * (R_386_16), and one it reaches through a register through 32 bits.  So
 * the near part (code, the small data, the bss and the stack) lies in the
 * first 64 KB, and only the tables (the generated font and code tables)
 * and the buffers the seam marks .far_bss lie beyond it.  A static of the
 * far part named directly cannot be reached: the link fails with
 * "relocation truncated to fit", and the assertions below catch a near
 * part grown past 64 KB.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  __text_end = .;
  .near.rodata : { EXCLUDE_FILE(*generated_*.o) *(.rodata .rodata.*) }
  .near.data : { *(.data.start) *(.data .data.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
  }
  __near_data_end = .;
  .near.bss (NOLOAD) : {
    . = ALIGN(16);
    __near_bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    __near_bss_end = .;
  }
  /* The stack: no linked function has a frame above 1,056 bytes
     (g++ -fstack-usage; kalmidx's usage text), the viewer's largest is
     read_config's 352, so 8 KB holds any chain of them and the BIOS's
     and DOS's own use. */
  .stack (NOLOAD) : { . = ALIGN(16); . += 8192; __stack_top = .; }
  __near_end = .;
  .far.rodata : { *generated_*.o(.rodata .rodata.*) }
  __file_end = .;
  .far.bss (NOLOAD) : {
    . = ALIGN(16);
    __far_bss_start = .;
    *(.far_bss .far_bss.*)
    . = ALIGN(16);
    __far_bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame) *(.comment) *(.note*) *(.fini_array*) }
  ASSERT(__stack_top <= 0xFFF0, "the near part (code, data, bss, stack) is past the first 64 KB")
  ASSERT(__far_bss_end <= 0x90000, "the image and its bss need more than 576 KB")
}
