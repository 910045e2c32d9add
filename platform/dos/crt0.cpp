// The program's entry. DOS starts a .COM with CS = DS = ES = SS = the
// PSP and SP near the top of the block; it does not clear .bss.
#include "console/interrupts.h"
#include "platform/dos/stack_probe.h"

extern "C" {
// `used` on whatever only asm refers to.
[[noreturn]] __attribute__((used)) void crt0_continue();
}

// DOS starts a .COM at 100h: there only the jump to the entry, which lies
// behind the resident image (8086 code too).
asm(".pushsection .text.com_start, \"ax\", @progbits\n"
    ".globl __com_start\n"
    ".type __com_start, @function\n"
    "__com_start:\n"
    "\tjmp _start\n"
    ".size __com_start, . - __com_start\n"
    ".popsection");

// First of all, in 8086 code (the build checks every instruction up to
// __processor_checked): the compiled code needs a 386, so an older processor
// gets one line and status 255, with nothing else touched. On an 8086 or 186
// the flags' bits 12-15 cannot be cleared; on a 286 in real mode they cannot
// be set. DOS 1 has no 4Ch: int 20h ends it.
// Then, with interrupts off (DOS's stack may lie where we are about to write):
// a block too small for the whole program ends at once, the transient part
// moves from behind .data to behind .bss (backwards: the two places
// overlap), and our own stack is set up before .bss is zeroed. The movl
// clears the high half of ESP: the compiled code addresses the stack
// through ESP.
// The entry code and its text lie at the bottom of that stack, in the room
// left for interrupt handlers: once crt0_continue is called they may be
// written over, so nothing may run or return into them after that call, and
// it never returns (the build checks both).
extern "C" __attribute__((naked, section("entry.text"))) void _start() {
    asm("pushfw\n\t"
        "popw %cx\n\t"
        "movw %cx, %ax\n\t"
        "andw $0x0FFF, %ax\n\t"
        "pushw %ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %ax\n\t"
        "andw $0xF000, %ax\n\t"
        "cmpw $0xF000, %ax\n\t"
        "je 3f\n\t"
        "movw %cx, %ax\n\t"
        "orw $0xF000, %ax\n\t"
        "pushw %ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %ax\n\t"
        "testw $0xF000, %ax\n\t"
        "jz 3f\n\t"
        "pushw %cx\n\t"
        "popfw\n\t"
        "jmp __processor_checked\n"
        "3:\n\t"
        "pushw %cx\n\t"
        "popfw\n\t"
        "movw $4f, %dx\n\t"
        "movb $0x09, %ah\n\t"
        "int $0x21\n\t"
        "movw $0x4CFF, %ax\n\t"
        "int $0x21\n\t"
        "int $0x20\n\t"
        ".pushsection entry.rodata, \"a\"\n"
        "4:\n\t"
        ".ascii \"\\r\\nRequires an 80386 or later\\r\\n$\"\n\t"
        ".popsection\n"
        ".globl __processor_checked\n"
        "__processor_checked:\n\t"
        "cli\n\t"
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
        "calll crt0_continue\n\t");
}

// No global object needs a constructor at run time (the link checks that the
// init_array is empty), so there is nothing to run before the start-up.
void crt0_continue() {
    stack_probe_fill();
    start_up();
}
