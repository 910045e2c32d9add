# A program as check_transient.py sees it: a launch sequence that calls the
# step which runs the child, the place EXEC returns to, and the interrupt
# entries. TRANSIENT_CALLER=1 puts the caller of the child's step into the
# transient part (so the code behind its call is gone after the child);
# TRANSIENT_END=1 the ending called after it; TRANSIENT_HANDLER=1 to 4 the
# routine the keyboard, critical-error, divide-error or overflow entry
# calls, and NO_ENTRY=1 to 4 names that entry otherwise. GAP is the room
# between the resident end and the transient part (at 2000h), where DOS
# writes the free rest's MCB when the block shrinks: 16 bytes are needed.
# At 100h a jump to the entry, which lies under the stack. UNDER_STACK=1
# lets that stack reach over the first byte of the code behind the entry;
# ENTRY_RETURNS=1 has the launch sequence, which the entry calls, return
# into it; ENTRY_CALLED=1 has the ending call the entry again, =2 jump to
# the one at 100h, =3 jump to the entry.
# The ending loads a table's address and the keyboard decision reads a table
# through an index; TRANSIENT_TABLE=1 puts the ending's table into the
# transient part, =2 the keyboard decision's. The banner reads transient
# text, which it may. Numbers that are no address of ours (a frame's
# displacement, an offset in another segment) equal to a transient
# address are not reads of it.
# READ=n adds one read of the transient part after the child: 1 behind
# EXEC, 2 behind the call of the child's step, 3 a transient routine's
# address, 4 to 6 through CS, DS and SS, 7 the last byte of a transient
# object; 8 a number inside a transient routine, which is no address of
# it, and 9 the early-message table, read behind a guard of its own, pass;
# 10 and 11 tables of names like the guarded one's do not.
# AFTER_EXEC=n changes what runs behind EXEC: 1 a jump to a transient
# routine, 2 an indirect call, 3 an indirect jump where EXEC failed, 4 no
# return at all;
# 5 has the keyboard entry jump to a transient routine; 6 lists no place
# EXEC returns to.
        .code16
        .irp flag, UNDER_STACK, ENTRY_RETURNS, ENTRY_CALLED, TRANSIENT_TABLE, TRANSIENT_CALLER, TRANSIENT_END, TRANSIENT_HANDLER, NO_ENTRY, READ, AFTER_EXEC
        .ifndef \flag
        .set \flag, 0
        .endif
        .endr
        .ifndef GAP
        .set GAP, 16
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
        # An interrupt entry, under its own name unless NO_ENTRY names it.
        .macro entry name, number
        .if NO_ENTRY == \number
\name\()_renamed:
        .else
\name:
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
        .if READ == 2
        movb banner_text, %al
        .endif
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
1:
        .if AFTER_EXEC != 6
        .pushsection .exec_return, ""
        .long 1b
        .popsection
        .endif
        .if READ == 1
        movb banner_text, %al
        .endif
        .if AFTER_EXEC == 1
        jmp banner
        .elseif AFTER_EXEC == 2
        calll *%eax
        .elseif AFTER_EXEC == 4
        hlt
        .endif
        jc 2f
        retl
2:
        .if AFTER_EXEC == 3
        jmp *%ax
        .endif
        calll finish
        hlt

        part TRANSIENT_END
finish:
        .if ENTRY_CALLED == 1
        calll _start
        .elseif ENTRY_CALLED == 2
        jmp __com_start
        .elseif ENTRY_CALLED == 3
        jmp _start
        .endif
        movl $palette, %edx
        movw banner_text(%bp), %ax
        movb %es:banner_text, %al
        .if READ == 3
        movw $banner, %ax
        .elseif READ == 4
        movb %cs:banner_text, %al
        .elseif READ == 5
        ds movb banner_text, %al
        .elseif READ == 6
        movb %ss:banner_text, %al
        .elseif READ == 7
        movb banner_text + 4, %al
        .elseif READ == 8
        movw $banner + 1, %ax
        .elseif READ == 9
        movb _ZN12_GLOBAL__N_1L19early_message_tableE(%bx), %al
        .elseif READ == 10
        movb _ZN12_GLOBAL__N_1L20early_message_tablesE(%bx), %al
        .elseif READ == 11
        movb _ZN5otherL19early_message_tableE(%bx), %al
        .endif
        movw $0x4C00, %ax
        int $0x21
        hlt

        .text
        entry keyboard_entered, 1
        .if AFTER_EXEC == 5
        jmp banner
        .endif
        calll keyboard_decision
        retl
        entry critical_error_entered, 2
        calll critical_error_decision
        iret
        entry divide_error_entered, 3
        calll divide_error_decision
        iret
        entry overflow_entered, 4
        calll overflow_decision
        iret

        part (TRANSIENT_HANDLER == 1)
keyboard_decision:
        movb key_rules(%bx), %al
        retl
        part (TRANSIENT_HANDLER == 2)
critical_error_decision:
        calll finish
        part (TRANSIENT_HANDLER == 3)
divide_error_decision:
        calll finish
        part (TRANSIENT_HANDLER == 4)
overflow_decision:
        calll finish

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
        .type banner, @function
banner: movw $banner_text, %si
        movb banner_text + 1, %al
        retl
        .size banner, . - banner
        .type banner_text, @object
banner_text:
        .ascii "title"
        .size banner_text, . - banner_text
        .irp table, _ZN12_GLOBAL__N_1L19early_message_tableE, _ZN12_GLOBAL__N_1L20early_message_tablesE, _ZN5otherL19early_message_tableE
        .type \table, @object
\table:
        .byte 1, 2
        .size \table, . - \table
        .endr
