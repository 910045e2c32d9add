// Entry and exit of our interrupt handlers. The decisions are the console
// services'; these stubs only make the machine fit for compiled code (DS = ES
// = SS = our segment, the high half of ESP clear, DF = 0) and leave again.
// Instructions carry explicit sizes: in .code16gcc, push, pushf, call and
// iret default to 32 bits. File-level asm, not naked functions: g++ ends
// those with a ud2 that is never reached.
#include <stddef.h>

#include "console/interrupts.h"
#include "platform/dos/interrupt_stubs.h"

extern "C" {

__attribute__((used)) volatile far_address keyboard_chain;
__attribute__((used)) volatile far_address critical_chain;
// Keyboard stubs running: a nested one stays on the stack it finds.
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
static_assert(offsetof(critical_error_report, device_attribute) == 2,
              "stub stores the attribute at +2");

// Interrupt 09h. Entered with interrupts disabled, on whatever stack was in
// use. On our own stack (SS = CS: our code, or a handler that interrupted
// it) the C++ part runs right there. From another stack (a child's, DOS's)
// it moves to ours at __keyboard_stack_top, below the deepest use of our
// code, which is waiting there in a call. The C++ handler enables
// interrupts at once, so after its end of interrupt another key can nest
// here: the interrupted SS:ESP is kept on the stack moved to, and a nested
// entry stays on the stack it finds.
// To pass a key on, every register is as on entry, and the previous handler
// is called as an interrupt with the flags we were entered with (pushed
// first of all, so they are still there to pop).
asm(".pushsection .text.keyboard_stub, \"ax\", @progbits\n"
    ".globl keyboard_stub\n"
    ".type keyboard_stub, @function\n"
    "keyboard_stub:\n"
    "\tpushfw\n"
    "\tpushal\n"
    "\tpushw %ds\n"
    "\tpushw %es\n"
    "\tpushw %fs\n"
    "\tmovw %cs, %ax\n"
    "\tmovw %ax, %ds\n"
    "\tmovw %ax, %es\n"
    "\tmovw %ss, %bx\n"
    "\tmovl %esp, %ecx\n"
    "\tincb keyboard_depth\n"
    "\tcmpb $1, keyboard_depth\n"
    "\tjne 1f\n"
    "\tcmpw %ax, %bx\n"
    "\tje 1f\n"
    "\tmovw %ax, %ss\n"
    "\tmovl $__keyboard_stack_top, %esp\n"
    "\tjmp 2f\n"
    "1:\n"
    "\tmovzwl %sp, %esp\n"
    "2:\n"
    "\tpushl %ecx\n"
    "\tpushw %bx\n"
    "\tcld\n"
    "\tcalll keyboard_entered\n"
    "\tcli\n"
    "\tpopw %bx\n"
    "\tpopl %ecx\n"
    "\tmovw %bx, %ss\n"
    "\tmovl %ecx, %esp\n"
    "\tdecb keyboard_depth\n"
    "\ttestb %al, %al\n"
    "\tpopw %fs\n"
    "\tpopw %es\n"
    "\tpopw %ds\n"
    "\tjnz 3f\n"
    // Swallowed: the C++ handler acknowledged the key and sent the EOI.
    "\tpopal\n"
    "\tpopfw\n"
    "\tiretw\n"
    "3:\n"
    "\tpopal\n"
    "\tpopfw\n"
    "\tpushfw\n"
    "\tlcallw *%cs:keyboard_chain\n"
    "\tiretw\n"
    ".size keyboard_stub, . - keyboard_stub\n"
    ".popsection");

// Interrupts 00h and 04h never return: the run-time error is reported on our
// main stack from its top, whatever stack the fault happened on. BX holds
// the C++ entry (16-bit moves in the stubs, widened once here). One section:
// the overflow stub runs on into the common part, the divide stub's jump to
// it is short.
asm(".pushsection .text.fatal_interrupt_entry, \"ax\", @progbits\n"
    ".globl divide_error_stub\n"
    ".type divide_error_stub, @function\n"
    "divide_error_stub:\n"
    "\tmovw $divide_error_entered, %bx\n"
    "\tjmp fatal_interrupt_entry\n"
    ".size divide_error_stub, . - divide_error_stub\n"
    ".globl overflow_stub\n"
    ".type overflow_stub, @function\n"
    "overflow_stub:\n"
    "\tmovw $overflow_entered, %bx\n"
    ".size overflow_stub, . - overflow_stub\n"
    ".globl fatal_interrupt_entry\n"
    ".type fatal_interrupt_entry, @function\n"
    "fatal_interrupt_entry:\n"
    "\tcli\n"
    "\tmovw %cs, %ax\n"
    "\tmovw %ax, %ss\n"
    "\tmovl $__stack_top, %esp\n"
    "\tmovw %ax, %ds\n"
    "\tmovw %ax, %es\n"
    "\tsti\n"
    "\tcld\n"
    "\tmovzwl %bx, %ebx\n"
    "\tcalll *%ebx\n"
    ".size fatal_interrupt_entry, . - fatal_interrupt_entry\n"
    ".popsection");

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
asm(".pushsection .text.critical_error_stub, \"ax\", @progbits\n"
    ".globl critical_error_stub\n"
    ".type critical_error_stub, @function\n"
    "critical_error_stub:\n"
    "\tpushw %bp\n"
    "\tmovw %sp, %bp\n"
    "\tpushw %ax\n"
    "\tmovw %cs, %ax\n"
    "\tcmpw %ax, 28(%bp)\n"
    "\tpopw %ax\n"
    "\tpopw %bp\n"
    "\tje 2f\n"
    "\tljmpw *%cs:critical_chain\n"
    "2:\n"
    "\tmovw %cs, %cx\n"
    "\tmovw %cx, %ds\n"
    "\tmovb %ah, critical_error_found\n"
    "\tmovw %di, %dx\n"
    "\tmovb %dl, critical_error_found+1\n"
    "\tmovw %bp, %es\n"
    "\tmovw %es:4(%si), %dx\n"
    "\tmovw %dx, critical_error_found+2\n"
    "\taddw $30, %sp\n"
    "\tmovw %ss, %dx\n"
    "\tmovw %cx, %ss\n"
    "\tmovzwl %sp, %esp\n"
    "\tcmpw %cx, %dx\n"
    "\tje 1f\n"
    "\tmovw $__stack_top, %sp\n"
    "1:\n"
    "\tmovw %cx, %es\n"
    "\tsti\n"
    "\tcld\n"
    "\tcalll critical_error_entered\n"
    ".size critical_error_stub, . - critical_error_stub\n"
    ".popsection");

// Interrupt 23h, DOS's call when it finds Ctrl-C or Ctrl-Break: an iret with
// every register and SP as DOS passed them tells it to go on with the call
// it was in (the key is taken out of the buffer), so that no Ctrl+C ends the
// program while any handler of ours is in place.
asm(".pushsection .text.ctrl_c_stub, \"ax\", @progbits\n"
    ".globl ctrl_c_stub\n"
    ".type ctrl_c_stub, @function\n"
    "ctrl_c_stub:\n"
    "\tiretw\n"
    ".size ctrl_c_stub, . - ctrl_c_stub\n"
    ".popsection");
