// Entries into the console services for the platform's program entry and
// interrupt stubs. The stubs enter and leave; the decisions are made here.
#ifndef CONSOLE_INTERRUPTS_H
#define CONSOLE_INTERRUPTS_H

#include <stdint.h>

// The program's entry, once, with the stack in place.
[[noreturn]] void start_up();

// Interrupt 09h, entered with interrupts still disabled. Returns true when the
// key is to be passed on to the previous handler (registers as on entry);
// false when it was swallowed (keyboard acknowledged, EOI sent): just iret.
bool keyboard_interrupt_handler();

// Interrupt 00h (divide fault) and 04h (overflow trap): never return.
[[noreturn]] void divide_error_raised();
[[noreturn]] void overflow_raised();

// Interrupt 24h: what DOS handed the handler. The stub has already abandoned
// the failing DOS call and restored our stack; this raises the run-time error.
struct critical_error_report {
    uint8_t ah;                 // bit 7 clear: disk error
    uint8_t code;               // low byte of DI
    uint16_t device_attribute;  // word at BP:SI+4
};
[[noreturn]] void critical_error_raised(critical_error_report report);

#endif
