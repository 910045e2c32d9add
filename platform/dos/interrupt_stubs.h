// Entry stubs of our interrupt handlers, and what they share with C++.
#ifndef PLATFORM_DOS_INTERRUPT_STUBS_H
#define PLATFORM_DOS_INTERRUPT_STUBS_H

#include "platform/layouts.h"

extern "C" {
void keyboard_stub();
void divide_error_stub();
void overflow_stub();
void critical_error_stub();
void ctrl_c_stub();

// The handler that keys are passed on to; the keyboard stub calls it far.
// Only asm reads it, so stores to it must not be optimised away.
extern volatile far_address keyboard_chain;
extern volatile far_address critical_chain;
}

#endif
