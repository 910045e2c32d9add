# The entry as check_8086.py sees it: a processor test up to
# __processor_checked. LATE_386=1 puts a 386 instruction before the check;
# LEAVES=1 jumps past the check into 386 code.
        .code16
        .text
        .globl _start
_start:
        pushfw
        popw %cx
        .if LATE_386
        movl %esp, %eax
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
