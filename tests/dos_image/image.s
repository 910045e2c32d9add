# A program as check_transient.py sees it: a launch sequence that calls the
# step which runs the child, the place EXEC returns to, and the interrupt
# entries. TRANSIENT_CALLER=1 puts the caller of the child's step into the
# transient part (so the code behind its call is gone after the child);
# TRANSIENT_END=1 the ending called after it; TRANSIENT_HANDLER=1 a routine
# an interrupt entry calls. GAP is the room between the stack's top and the
# transient part (at 2000h), where the two paragraphs the console block keeps
# land with its MCB and the free rest's MCB: 64 bytes are needed.
        .code16
        .macro part transient
        .if \transient
        .section .transient, "ax"
        .else
        .text
        .endif
        .endm

        .globl __stack_top, __console_block_kept_paragraphs
        .set __console_block_kept_paragraphs, 2
        .set __stack_top, 0x2000 - GAP

        .text
        .globl _start
_start: calll launch
        hlt

        part TRANSIENT_CALLER
launch: calll banner
        calll run_child
        calll finish
        hlt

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
finish: movw $0x4C00, %ax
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
