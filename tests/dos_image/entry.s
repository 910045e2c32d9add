# The entry as check_8086.py sees it: the jump at 100h, then a processor
# test up to __processor_checked. LATE_386=1 puts a 386 instruction before
# the check; AT_100H puts another instruction where DOS starts: 1 a 386
# one, 2 a jump to __processor_checked, 3 a call of _start, 4 a nop before
# the jump, 5 a 386 one under no label. LEAVES=1 jumps past the check into
# 386 code; CHECKED=0 drops the label __processor_checked, CHECKED=1 puts
# it before _start. INSERT=1 puts the code of inserted.s (a row's own) into
# the test, where only 8086 instructions may run.
        .code16
        .ifndef LATE_386
        .set LATE_386, 0
        .endif
        .ifndef AT_100H
        .set AT_100H, 0
        .endif
        .ifndef LEAVES
        .set LEAVES, 0
        .endif
        .ifndef CHECKED
        .set CHECKED, 2
        .endif
        .text
        .globl _start
        .if AT_100H != 5
        .globl __com_start
__com_start:
        .endif
        .if AT_100H == 1 || AT_100H == 5
        movl %esp, %eax
        .elseif AT_100H == 2
        jmp checked
        .elseif AT_100H == 3
        call _start
        .elseif AT_100H == 4
        nop
        jmp _start
        .else
        jmp _start
        .endif
        .if CHECKED == 1
        .globl __processor_checked
__processor_checked:
        nop
        .endif
_start:
        pushfw
        popw %cx
        .if LATE_386 == 1
        movl %esp, %eax
        .endif
        .ifdef INSERT
        .include "inserted.s"
        .endif
        testw $0xF000, %cx
        .if LEAVES
        jz past
        .else
        jz 3f
        .endif
        jmp checked
3:      movw $0x4CFF, %ax
        int $0x21
        int $0x20
        .if CHECKED == 2
        .globl __processor_checked
__processor_checked:
        .endif
checked:
        movl $0, %eax
past:   movzwl %sp, %esp
        hlt
