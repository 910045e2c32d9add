// EXEC, interrupt 21h function 4B00h. DOS 2 returns from it with every
// register lost, SS:SP included, so what we need to carry on is kept where CS
// reaches it: SP in our segment, and the segment itself is CS, which is also
// SS, DS and ES in this program. DOSBox keeps registers across EXEC and
// cannot show this works.
#include "platform/pc.h"

extern "C" {
__attribute__((used)) uint16_t exec_saved_sp;
}

// DS:DX = the program's path, ES:BX = the parameter block. Once DOS is back:
// interrupts off while SS:SP are reloaded (the high half of ESP cleared, the
// compiled code addresses the stack through ESP), then DS = ES = ours again
// and DF clear; interrupts stay off for the caller, which first takes the
// timer from whatever the child left there. Nothing between the call and
// the carry we read changes CF.
// The place DOS returns to is listed in .exec_return, which is not loaded:
// the image check walks what runs after the child from there.
uint16_t dos_exec(far_address program, far_address parameters) {
    uint32_t ax, bx = parameters.offset, cx = program.segment, dx = program.offset;
    uint32_t si = parameters.segment, di;
    bool failed;
    asm volatile(
        "movw $0x4B00, %%ax\n\t"
        "pushl %%ebp\n\t"
        "movw %%sp, %%cs:exec_saved_sp\n\t"
        "movw %%si, %%es\n\t"
        "movw %%cx, %%ds\n\t"
        "int $0x21\n"
        "1:\n\t"
        ".pushsection .exec_return, \"\"\n\t"
        ".long 1b\n\t"
        ".popsection\n\t"
        "cli\n\t"
        "movw %%cs, %%dx\n\t"
        "movw %%dx, %%ss\n\t"
        "movzwl %%cs:exec_saved_sp, %%esp\n\t"
        "cld\n\t"
        "movw %%dx, %%ds\n\t"
        "movw %%dx, %%es\n\t"
        "popl %%ebp"
        : "=&a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "=D"(di), "=@ccc"(failed)
        :
        : "memory");
    return failed ? uint16_t(ax) : uint16_t(dos_ok);
}
