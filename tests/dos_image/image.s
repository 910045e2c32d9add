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
        retl

        .section .transient, "ax"
banner: retl
