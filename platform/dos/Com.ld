/* A tiny-model .COM: one 64 KiB segment, loaded at offset 100h. Code, data,
   .bss, the memory blocks and the stack share it; the stack takes the top
   StackSize bytes, the memory blocks what lies between .bss and the stack.
   The link makes an ELF image (so that unused sections can be dropped) and
   objcopy turns it into the flat .COM image, which starts at 100h. */
ENTRY(_start)
StackSize = 0x2000;
SECTIONS
{
    . = 0x100;
    /* The entry's jump, the version banner it jumps over, the start-up. */
    .text : { KEEP(*(.start)) KEEP(*(.version)) KEEP(*(.start.body)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array .ctors .ctors.*))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __heap_start = __bss_end;
    __stack_top = 0xFFF0;
    __heap_end = __stack_top - StackSize;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .dtors) }
}
ASSERT(__heap_start + 0x1000 <= __heap_end, "the program leaves less than 4 KiB for memory blocks in its segment")
