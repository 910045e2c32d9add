/* TAMSVELL.COM: one segment, CS = DS = ES = SS = the PSP, code at 100h.
   Linked to ELF so that --gc-sections works; objcopy makes the flat image.
   Behind the image: .bss, the keyboard handler's stack, then the main stack,
   whose top is where the program's memory block may end. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

KEYBOARD_STACK_BYTES = 512;
MAIN_STACK_BYTES = 1024;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
        KEEP(*(SORT_BY_INIT_PRIORITY(.ctors.*) .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
        . += KEYBOARD_STACK_BYTES;
        __keyboard_stack_top = .;
        . += MAIN_STACK_BYTES;
        __stack_top = .;
    }

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .dtors.*)
    }
}

ASSERT(__stack_top <= 0xFFF0, "program does not fit in one segment")
