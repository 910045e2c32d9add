/* TAMSVELL.COM: one segment, CS = DS = ES = SS = the PSP, code at 100h.
   Linked to ELF so that --gc-sections works; objcopy makes the flat image.
   At 100h the entry code and its text, which run once and are then the
   keyboard handler's stack (first used once the start-up has installed the
   handler, after the entry is done). Behind the resident image: .bss, then
   the main stack, whose top is where the block ends while a child runs.
   Behind that the transient part: code and data used only until the child
   starts. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* At most 164 bytes of the main stack were seen in use, on DOSBox and on
   FreeDOS (the stacks filled with a pattern, read back after every DOS
   case: key presses, reports, the prompt, critical errors in the child and
   in EXEC); the keyboard handler used 14 of its own. Beyond that, 512 bytes
   are room for the interrupt handlers of BIOSes and resident programs,
   which run on whatever stack they interrupt. */
KEYBOARD_STACK_BYTES = 256;
MAIN_STACK_BYTES = 164 + 512;
/* The console block's MCB, the paragraphs it keeps and the free rest's MCB. */
CONSOLE_BLOCK_LANDING = (1 + __console_block_kept_paragraphs + 1) * 16;

SECTIONS
{
    . = 0x100;

    .text : {
        /* Absolute: a label here would name the code behind it. */
        __keyboard_stack_bottom = ABSOLUTE(.);
        KEEP(*(.text.entry))
        KEEP(*(.rodata.entry))
        __entry_end = ABSOLUTE(.);
        . += KEYBOARD_STACK_BYTES - (__entry_end - __keyboard_stack_bottom);
        __keyboard_stack_top = ABSOLUTE(.);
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
        __main_stack_bottom = .;
        . += MAIN_STACK_BYTES;
        . = ALIGN(16);
        __stack_top = .;
    }

    /* The transient part is stored in the file right behind .data and
       moved behind the stacks by the entry code. Once the block has shrunk
       to the stack's top it is free memory until the child loads, and the
       console block moves down to just behind the stack: its MCB, the
       paragraphs it keeps and the MCB of the free rest land in the gap left
       first, not on the code still to run. */
    .transient (__stack_top + CONSOLE_BLOCK_LANDING) : AT(__image_end) {
        *(transient.text)
        *(transient.rodata)
        *(transient.data)
    }
    __transient_load = LOADADDR(.transient);
    __transient_start = ADDR(.transient);
    __transient_size = SIZEOF(.transient);
    __transient_load_last = __transient_load + __transient_size - 1;
    __transient_last = __transient_start + __transient_size - 1;
    __program_end = .;
    __program_paragraphs = (__program_end + 15) / 16;

    /* Where EXEC returns to, for the image check; not part of the image. */
    .exec_return 0 (INFO) : {
        KEEP(*(.exec_return))
    }

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .dtors.*)
    }
}

ASSERT(__program_end <= 0xFFF0, "program does not fit in one segment")
ASSERT(__entry_end <= __keyboard_stack_top, "the entry code is larger than the keyboard stack it lies under")
/* The entry runs no constructors: the core has no global object that needs one. */
ASSERT(__init_array_end == __init_array_start, "a global object needs a constructor at run time")
