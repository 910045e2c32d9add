// Code and data used only until the command interpreter is started. The DOS
// image keeps them behind everything else, so that while the child runs
// their memory is the child's.
#ifndef CONSOLE_TRANSIENT_H
#define CONSOLE_TRANSIENT_H

// Never inlined: that would take them into resident code.
#define TRANSIENT __attribute__((section("transient.text"), noinline))
#define TRANSIENT_DATA __attribute__((section("transient.data")))
#define TRANSIENT_CONST __attribute__((section("transient.rodata")))

#endif
