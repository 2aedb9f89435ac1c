/* A flat .COM image: everything in one segment, loaded at offset 100h. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
    __psp = 0;
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* The program runs no constructors: every static must be set while compiling. */
    .init_array : { *(.init_array* .ctors*) }
    ASSERT(SIZEOF(.init_array) == 0, "FUNDPOKE.COM would need constructors, which nothing runs")
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    __heap_start = .;
    /* The stack needs room in the 64 KiB segment too; the table is in .bss. */
    ASSERT(__heap_start < 0xC000, "FUNDPOKE.COM has outgrown its segment")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}
