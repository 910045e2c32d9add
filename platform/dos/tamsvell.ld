/* TAMSVELL.COM: one segment, CS = DS = ES = SS = the PSP, code at 100h.
   Linked to ELF so that --gc-sections works; objcopy makes the flat image.
   At 100h a jump to the entry, then the resident image. Behind it the
   stack, with the entry code and its text at its bottom: they run once,
   before the stack is in use, and then lie in the room left for interrupt
   handlers. Then .bss, whose end is where the block ends while a child
   runs. Behind that the transient part: code and data used only until the
   child starts. In the file the transient part follows the entry, so the
   stack takes no room there. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(__com_start)

/* The stack's use as the test dos.stack_use measures it, on DOSBox and on
   FreeDOS (the stack filled with a pattern, read back at the end of every
   DOS case: key presses, reports, the prompt, critical errors in the child
   and in EXEC): 162 bytes at most by our code, the keyboard handler where
   it runs on our stack, and DOS and the BIOS. An interrupt can come on top
   of that (the keyboard handler enables interrupts at once): a timer tick
   was seen to take 14 to 20 bytes more, and 32 are allowed. The keyboard
   handler entered from another stack moves to ours below all that, one
   word apart (so that the measuring build tells the two apart), and uses
   14 bytes there, with an interrupt again on top. Beyond the deepest, 512
   bytes are room for the interrupt handlers of BIOSes and resident
   programs, which run on whatever stack they interrupt; the test fails
   when a figure does not hold, and the ASSERTs at the end fail the link
   when the layout drops one of these margins. */
STACK_USED_ABOVE_BAND = 162;
KEYBOARD_BAND_USED = 14;
INTERRUPT_SEEN = 20;
INTERRUPT_ON_TOP = 32;
OTHER_HANDLERS = 512;
KEYBOARD_BAND_TOP = STACK_USED_ABOVE_BAND + INTERRUPT_ON_TOP + 4;
STACK_DEEPEST = KEYBOARD_BAND_TOP + KEYBOARD_BAND_USED + INTERRUPT_ON_TOP;
MAIN_STACK_BYTES = (STACK_DEEPEST + OTHER_HANDLERS + 3) & ~3;
/* Where DOS writes the MCB of the free rest when the block shrinks. */
FREE_REST_MCB = 16;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.com_start))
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

    .entry : ALIGN(4) {
        /* Absolute: a label here would name the code behind it. */
        __main_stack_bottom = ABSOLUTE(.);
        KEEP(*(entry.text))
        KEEP(*(entry.rodata))
        __entry_end = ABSOLUTE(.);
    }
    .stack (NOLOAD) : {
        . += MAIN_STACK_BYTES - (__entry_end - __main_stack_bottom);
        __stack_top = ABSOLUTE(.);
        __keyboard_stack_top = ABSOLUTE(__stack_top - KEYBOARD_BAND_TOP);
    }

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
        . = ALIGN(16);
        __resident_end = .;
    }

    /* The transient part is stored in the file right behind the entry and
       moved behind .bss by the entry code. Once the block has shrunk to
       the resident end it is free memory until the child loads, and the
       MCB of that free rest lands in the paragraph left first, not on the
       code still to run. */
    .transient (__resident_end + FREE_REST_MCB) : AT(__entry_end) {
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
/* The stack as laid out, against the figures and their margins. */
ASSERT(INTERRUPT_ON_TOP >= INTERRUPT_SEEN, "less room for an interrupt than a timer tick was seen to take")
ASSERT(OTHER_HANDLERS >= 512, "less than 512 bytes of stack for the interrupt handlers of others")
ASSERT(__stack_top - __keyboard_stack_top >= STACK_USED_ABOVE_BAND + INTERRUPT_ON_TOP + 4,
       "the keyboard band begins within our deepest use and an interrupt on top of it")
ASSERT(__keyboard_stack_top - __main_stack_bottom >= KEYBOARD_BAND_USED + INTERRUPT_ON_TOP + OTHER_HANDLERS,
       "below the keyboard band no room for its use, an interrupt on top and the handlers of others")
/* Interrupts during the entry run on the stack from its top down, and the
   handlers of others may take their room there too. */
ASSERT(__entry_end + OTHER_HANDLERS <= __stack_top, "the entry code lies where interrupts during the entry may write")
/* The entry runs no constructors: the core has no global object that needs one. */
ASSERT(__init_array_end == __init_array_start, "a global object needs a constructor at run time")
