// The measuring build's stack probe (see stack_probe.cpp); empty otherwise.
#pragma once

#include <stdint.h>

#ifdef STACK_PROBE
constexpr uint8_t stack_probe_pattern = 0xA5;

extern "C" {
extern uint32_t stack_probe_saved_edi;
}
void stack_probe_fill();
void stack_probe_record(uint16_t deepest, uint16_t above_band);

// The scans run before the probe pushes anything of its own: EDI, which
// repe scasb needs and the caller may keep a value in, waits in memory.
__attribute__((always_inline)) inline void stack_probe_end() {
    uint32_t deepest, above_band;
    asm volatile(
        "movl %%edi, stack_probe_saved_edi\n\t"
        "movb %2, %%al\n\t"
        "movw $__main_stack_bottom, %%di\n\t"
        "movw $__stack_top, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "repe scasb\n\t"
        "movw $__stack_top + 1, %%dx\n\t"
        "subw %%di, %%dx\n\t"
        "movw $__keyboard_stack_top, %%di\n\t"
        "movw $__stack_top, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "repe scasb\n\t"
        "movw $__stack_top + 1, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "movl stack_probe_saved_edi, %%edi"
        : "=d"(deepest), "=c"(above_band)
        : "i"(stack_probe_pattern)
        : "eax", "cc", "memory");
    stack_probe_record(uint16_t(deepest), uint16_t(above_band));
}
#else
inline void stack_probe_fill() {}
inline void stack_probe_end() {}
#endif
