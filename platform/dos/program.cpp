// The program itself: its segment, its size, and where its code is.
#include "platform/dos/interrupt_stubs.h"
#include "platform/pc.h"

extern "C" {
extern uint8_t __resident_end[];
extern uint8_t __program_end[];
}

namespace {

uint16_t code_segment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

}  // namespace

// A .COM runs with CS = its PSP.
uint16_t program_segment() { return code_segment(); }

// Offsets in our segment count from the PSP, so an end is a size.
uint16_t program_paragraphs() {
    return uint16_t((reinterpret_cast<uintptr_t>(__program_end) + 15) >> 4);
}

// The transient part lies behind .bss.
uint16_t resident_paragraphs() {
    return uint16_t((reinterpret_cast<uintptr_t>(__resident_end) + 15) >> 4);
}

far_address code_location(const void* return_address) {
    return far_address{uint16_t(reinterpret_cast<uintptr_t>(return_address)), code_segment()};
}

// Inlined: a call and its return cost more than the far address made in place.
// (At link time; g++ warns because the declaration is not inline.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) far_address program_data(const void* bytes, uint16_t) {
    return far_address{uint16_t(reinterpret_cast<uintptr_t>(bytes)), code_segment()};
}
#pragma GCC diagnostic pop

// Each in one 32-bit store, as the far address comes in a register.
void set_keyboard_chain(far_address previous) {
    *reinterpret_cast<volatile uint32_t*>(&keyboard_chain) = __builtin_bit_cast(uint32_t, previous);
}

void set_critical_chain(far_address previous) {
    *reinterpret_cast<volatile uint32_t*>(&critical_chain) = __builtin_bit_cast(uint32_t, previous);
}

// The key wait is a pure busy loop on DOS, and so is a wait for the timer.
void key_wait_poll() {}
void tick_wait_poll() {}
