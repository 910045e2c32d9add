# A program as check_transient.py sees it: a launch sequence that calls the
# step which runs the child, the place EXEC returns to, and the interrupt
# entries. TRANSIENT_CALLER=1 puts the caller of the child's step into the
# transient part (so the code behind its call is gone after the child);
# TRANSIENT_END=1 the ending called after it; TRANSIENT_HANDLER=1 a routine
# an interrupt entry calls. GAP is the room between the resident end and the
# transient part (at 2000h), where DOS writes the free rest's MCB when the
# block shrinks: 16 bytes are needed.
# At 100h a jump to the entry, which lies under the stack. UNDER_STACK=1
# lets that stack reach over the first byte of the code behind the entry;
# ENTRY_RETURNS=1 has the launch sequence, which the entry calls, return
# into it; ENTRY_CALLED=1 has the ending call the entry again, =2 jump to
# the one at 100h.
# The ending loads a table's address and the keyboard decision reads a table
# through an index; TRANSIENT_TABLE=1 puts the ending's table into the
# transient part, =2 the keyboard decision's. The banner reads transient
# text, which it may. Numbers that are no address of ours (a frame's
# displacement, an offset in another segment) equal to a transient
# address are not reads of it.
        .code16
        .ifndef UNDER_STACK
        .set UNDER_STACK, 0
        .endif
        .ifndef ENTRY_RETURNS
        .set ENTRY_RETURNS, 0
        .endif
        .ifndef ENTRY_CALLED
        .set ENTRY_CALLED, 0
        .endif
        .ifndef TRANSIENT_TABLE
        .set TRANSIENT_TABLE, 0
        .endif
        .set PALETTE_TRANSIENT, TRANSIENT_TABLE == 1
        .set KEY_RULES_TRANSIENT, TRANSIENT_TABLE == 2
        .macro part transient
        .if \transient
        .section .transient, "ax"
        .else
        .text
        .endif
        .endm

        .globl __resident_end
        .set __resident_end, 0x2000 - GAP

        .text
        .globl __com_start, _start, __main_stack_bottom, __stack_top
__com_start:
        jmp _start
_start: calll launch
        hlt
.Lentry_end:
        # Absolute, as the linker script makes them: no label on the code.
        .set __main_stack_bottom, 0x100 + (_start - __com_start)
        .set __stack_top, 0x100 + (.Lentry_end - __com_start) + UNDER_STACK

        part TRANSIENT_CALLER
launch: calll banner
        calll run_child
        calll finish
        .if ENTRY_RETURNS
        retl
        .else
        hlt
        .endif

        .text
run_child:
        movw $0x4B00, %ax
        int $0x21
1:      .pushsection .exec_return, ""
        .long 1b
        .popsection
        jc 2f
        retl
2:      calll finish
        hlt

        part TRANSIENT_END
finish:
        .if ENTRY_CALLED == 1
        calll _start
        .endif
        .if ENTRY_CALLED == 2
        jmp __com_start
        .endif
        movl $palette, %edx
        movw banner_text(%bp), %ax
        movb %es:banner_text, %al
        movw $0x4C00, %ax
        int $0x21
        hlt

        .text
keyboard_entered:
        calll keyboard_decision
        retl
critical_error_entered:
        calll finish
divide_error_entered:
        calll finish
overflow_entered:
        calll finish

        part TRANSIENT_HANDLER
keyboard_decision:
        movb key_rules(%bx), %al
        retl

        part PALETTE_TRANSIENT
        .type palette, @object
palette:
        .byte 0, 1, 2, 3
        .size palette, . - palette

        part KEY_RULES_TRANSIENT
        .type key_rules, @object
key_rules:
        .byte 0x45, 0x46
        .size key_rules, . - key_rules

        .section .transient, "ax"
banner: movw $banner_text, %si
        movb banner_text + 1, %al
        retl
        .type banner_text, @object
banner_text:
        .ascii "title"
        .size banner_text, . - banner_text
