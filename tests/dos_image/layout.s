# Just enough of a program for the linker script to lay out: the jump at
# 100h, an entry of ENTRY_BYTES, a transient routine and BSS_BYTES of .bss
# (with CONSTRUCTOR, a global object's constructor too); rows link it with
# the script's figures changed (link_case.py).
        .code16
        .ifndef ENTRY_BYTES
        .set ENTRY_BYTES, 0x99
        .endif
        .ifndef BSS_BYTES
        .set BSS_BYTES, 0x6C
        .endif
        .ifdef CONSTRUCTOR
        .section .init_array, "aw"
        .long 0
        .endif
        .section .text.com_start, "ax"
        .globl __com_start
__com_start:
        jmp _start
        .section entry.text, "ax"
        .globl _start
_start: .fill ENTRY_BYTES, 1, 0x90
        .section transient.text, "ax"
        retl
        .bss
        .space BSS_BYTES
