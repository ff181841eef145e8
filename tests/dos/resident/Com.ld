/* A .COM image: one segment, loaded at offset 100h behind the PSP. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

CommandTail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.hook) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) }
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    _end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}

/* The start-up code runs no constructors. */
ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run")
ASSERT(_end < 0xF000, "image too large for its segment and stack")
