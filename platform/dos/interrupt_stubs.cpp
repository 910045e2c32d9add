// Entry and exit of our interrupt handlers. The decisions are the console
// services'; these stubs only make the machine fit for compiled code (DS = ES
// = SS = our segment, the high half of ESP clear, DF = 0) and leave again.
// Instructions carry explicit sizes: in .code16gcc, push, pushf, call and
// iret default to 32 bits.
#include <stddef.h>

#include "console/interrupts.h"
#include "platform/dos/interrupt_stubs.h"

extern "C" {

__attribute__((used)) volatile far_address keyboard_chain;
__attribute__((used)) volatile far_address critical_chain;
// Keyboard stubs running: a nested one is already on the private stack.
__attribute__((used)) uint8_t keyboard_depth;
// What DOS handed interrupt 24h, stored by its stub before the C++ part runs
// (volatile: no C++ code writes it).
__attribute__((used)) volatile critical_error_report critical_error_found;

// Plain names for the stubs to call.
__attribute__((used)) bool keyboard_entered() { return keyboard_interrupt_handler(); }
[[noreturn]] __attribute__((used)) void divide_error_entered() { divide_error_raised(); }
[[noreturn]] __attribute__((used)) void overflow_entered() { overflow_raised(); }
[[noreturn]] __attribute__((used)) void critical_error_entered() {
    critical_error_raised(critical_error_report{critical_error_found.ah, critical_error_found.code,
                                                critical_error_found.device_attribute});
}

}  // extern "C"

static_assert(offsetof(critical_error_report, ah) == 0, "stub stores AH at +0");
static_assert(offsetof(critical_error_report, code) == 1, "stub stores DI's low byte at +1");
static_assert(offsetof(critical_error_report, device_attribute) == 2, "stub stores the attribute at +2");

// Interrupt 09h. Entered with interrupts disabled, on whatever stack was in
// use. The C++ handler enables interrupts at once, so after its end of
// interrupt another key can nest here: the interrupted SS:ESP is kept on the
// private stack itself, and a nested entry stays on that stack.
// To pass a key on, every register is as on entry, and the previous handler
// is called as an interrupt with the flags we were entered with (pushed
// first of all, so they are still there to pop).
extern "C" __attribute__((naked)) void keyboard_stub() {
    asm("pushfw\n\t"
        "pushal\n\t"
        "pushw %ds\n\t"
        "pushw %es\n\t"
        "pushw %fs\n\t"
        "movw %cs, %ax\n\t"
        "movw %ax, %ds\n\t"
        "movw %ax, %es\n\t"
        "movw %ss, %bx\n\t"
        "movl %esp, %ecx\n\t"
        "incb keyboard_depth\n\t"
        "cmpb $1, keyboard_depth\n\t"
        "jne 1f\n\t"
        "movw %ax, %ss\n\t"
        "movl $__keyboard_stack_top, %esp\n\t"
        "jmp 2f\n"
        "1:\n\t"
        "movzwl %sp, %esp\n"
        "2:\n\t"
        "pushl %ecx\n\t"
        "pushw %bx\n\t"
        "cld\n\t"
        "calll keyboard_entered\n\t"
        "cli\n\t"
        "popw %bx\n\t"
        "popl %ecx\n\t"
        "movw %bx, %ss\n\t"
        "movl %ecx, %esp\n\t"
        "decb keyboard_depth\n\t"
        "testb %al, %al\n\t"
        "popw %fs\n\t"
        "popw %es\n\t"
        "popw %ds\n\t"
        "jnz 3f\n\t"
        // Swallowed: the C++ handler acknowledged the key and sent the EOI.
        "popal\n\t"
        "popfw\n\t"
        "iretw\n"
        "3:\n\t"
        "popal\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "lcallw *%cs:keyboard_chain\n\t"
        "iretw");
}

// Interrupts 00h and 04h never return: the run-time error is reported on our
// main stack from its top, whatever stack the fault happened on. BX holds
// the C++ entry (16-bit moves in the stubs, widened once here).
extern "C" __attribute__((naked, used)) void fatal_interrupt_entry() {
    asm("cli\n\t"
        "movw %cs, %ax\n\t"
        "movw %ax, %ss\n\t"
        "movl $__stack_top, %esp\n\t"
        "movw %ax, %ds\n\t"
        "movw %ax, %es\n\t"
        "sti\n\t"
        "cld\n\t"
        "movzwl %bx, %ebx\n\t"
        "calll *%ebx");
}

extern "C" __attribute__((naked)) void divide_error_stub() {
    asm("movw $divide_error_entered, %bx\n\t"
        "jmp fatal_interrupt_entry");
}

extern "C" __attribute__((naked)) void overflow_stub() {
    asm("movw $overflow_entered, %bx\n\t"
        "jmp fatal_interrupt_entry");
}

// Interrupt 24h. DOS calls it on the stack of the int 21h caller, and SS:SP
// points at (in words): IP CS FLAGS of this call back into DOS; the caller's
// AX BX CX DX SI DI BP DS ES; IP CS FLAGS of the caller's int 21h. Dropping
// those 30 bytes leaves SP as it was before our own int 21h, inside the
// primitive that made it; we never go back there, nor into DOS, so DOS's
// abort/retry/ignore question is never asked.
// DOS stays "in DOS" with its critical-error state set until the next call
// above 0Ch; until then only 01h-0Ch, 30h and 59h are safe. The report keeps
// to that: it fetches 0Dh/59h first where it needs them, writes with 06h, and
// its restore steps then set vectors with 25h, which settles DOS again.
// An error in a DOS call that is not ours (the caller's CS differs: a child
// runs) is passed on with every register and the stack as DOS gave them, to
// the handler found at start: the child gets DOS's answer, as without us.
// Should the stack not be ours nonetheless, we start afresh at the top of
// our main stack.
extern "C" __attribute__((naked)) void critical_error_stub() {
    asm("pushw %bp\n\t"
        "movw %sp, %bp\n\t"
        "pushw %ax\n\t"
        "movw %cs, %ax\n\t"
        "cmpw %ax, 28(%bp)\n\t"
        "popw %ax\n\t"
        "popw %bp\n\t"
        "je 2f\n\t"
        "ljmpw *%cs:critical_chain\n"
        "2:\n\t"
        "movw %cs, %cx\n\t"
        "movw %cx, %ds\n\t"
        "movb %ah, critical_error_found\n\t"
        "movw %di, %dx\n\t"
        "movb %dl, critical_error_found+1\n\t"
        "movw %bp, %es\n\t"
        "movw %es:4(%si), %dx\n\t"
        "movw %dx, critical_error_found+2\n\t"
        "addw $30, %sp\n\t"
        "movw %ss, %dx\n\t"
        "movw %cx, %ss\n\t"
        "movzwl %sp, %esp\n\t"
        "cmpw %cx, %dx\n\t"
        "je 1f\n\t"
        "movw $__stack_top, %sp\n"
        "1:\n\t"
        "movw %cx, %es\n\t"
        "sti\n\t"
        "cld\n\t"
        "calll critical_error_entered");
}
