# The entry as check_8086.py sees it: the jump at 100h, then a processor
# test up to __processor_checked. LATE_386=1 puts a 386 instruction before
# the check, =2 in place of the jump at 100h; LEAVES=1 jumps past the check
# into 386 code. INSERT=1 puts the code of inserted.s (a row's own) into
# the test, where only 8086 instructions may run.
        .code16
        .text
        .globl __com_start, _start
__com_start:
        .if LATE_386 == 2
        movl %esp, %eax
        .else
        jmp _start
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
        jmp __processor_checked
3:      movw $0x4CFF, %ax
        int $0x21
        int $0x20
        .globl __processor_checked
__processor_checked:
        movl $0, %eax
past:   movzwl %sp, %esp
        hlt
