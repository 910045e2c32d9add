// The program's entry at 100h. DOS starts a .COM with CS = DS = ES = SS = the
// PSP and SP near the top of the block; it does not clear .bss.
#include "console/interrupts.h"

extern "C" {
// The PSP's segment (a .COM's CS), stored by the entry code once .bss is
// clear. Only asm writes it, so volatile: the optimiser must not take it for
// the zero it starts as. `used` on whatever only asm refers to.
__attribute__((used)) volatile uint16_t dos_psp_segment;

typedef void (*initializer)();
extern initializer __init_array_start[];
extern initializer __init_array_end[];

[[noreturn]] __attribute__((used)) void crt0_continue();
}

// With interrupts off (DOS's stack may lie where we are about to write):
// a block too small for the whole program ends at once, the transient part
// moves from behind .data to behind the stacks (backwards: the two places
// overlap), and our own stack is set up before .bss is zeroed. The movl
// clears the high half of ESP: the compiled code addresses the stack
// through ESP.
extern "C" __attribute__((naked, section(".text.entry"))) void _start() {
    asm("cli\n\t"
        "movw %cs, %ax\n\t"
        "movw %ax, %ds\n\t"
        "movw %ax, %es\n\t"
        "movw 2, %dx\n\t"
        "subw %ax, %dx\n\t"
        "cmpw $__program_paragraphs, %dx\n\t"
        "jae 1f\n\t"
        "sti\n\t"
        "movw $0x4C07, %ax\n\t"
        "int $0x21\n\t"
        "int $0x20\n"
        "1:\n\t"
        "std\n\t"
        "movw $__transient_load_last, %si\n\t"
        "movw $__transient_last, %di\n\t"
        "movw $__transient_size, %cx\n\t"
        "rep movsb\n\t"
        "cld\n\t"
        "movw %ax, %ss\n\t"
        "movl $__stack_top, %esp\n\t"
        "sti\n\t"
        "movw $__bss_start, %di\n\t"
        "movw $__bss_end, %cx\n\t"
        "subw %di, %cx\n\t"
        "xorb %al, %al\n\t"
        "rep stosb\n\t"
        "movw %cs, dos_psp_segment\n\t"
        "calll crt0_continue\n\t");
}

void crt0_continue() {
    for (initializer* i = __init_array_start; i != __init_array_end; ++i) (*i)();
    start_up();
}
