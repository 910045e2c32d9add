// Far memory, ports and the interrupt flag. Far memory goes through FS (we
// require a 386), so DS = ES = SS stay as the compiled code assumes. Offsets
// go in BX, for 16-bit addressing: each access is a byte or two shorter than
// through a zero-extended 32-bit register, and most of them stay resident.
#include "platform/pc.h"

// A constant offset is a displacement of its own, with no BX to load: these
// are inlined at link time, where the offset is known (g++ warns as the
// declarations are not inline).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

__attribute__((always_inline)) uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    if (__builtin_constant_p(offset))
        asm volatile("movw %w1, %%fs\n\tmovb %%fs:%c2, %0" : "=q"(value) : "r"(segment), "i"(offset));
    else
        asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

__attribute__((always_inline)) uint16_t far_read_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    if (__builtin_constant_p(offset))
        asm volatile("movw %w1, %%fs\n\tmovw %%fs:%c2, %0" : "=r"(value) : "r"(segment), "i"(offset));
    else
        asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r"(value) : "r"(segment), "b"(offset));
    return value;
}

__attribute__((always_inline)) void far_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    if (__builtin_constant_p(offset))
        asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:%c1"
                     :
                     : "r"(segment), "i"(offset), "q"(value)
                     : "memory");
    else
        asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)"
                     :
                     : "r"(segment), "b"(offset), "q"(value)
                     : "memory");
}

__attribute__((always_inline)) void far_write_word(uint16_t segment, uint16_t offset, uint16_t value) {
    if (__builtin_constant_p(offset))
        asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:%c1"
                     :
                     : "r"(segment), "i"(offset), "r"(value)
                     : "memory");
    else
        asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%w1)"
                     :
                     : "r"(segment), "b"(offset), "r"(value)
                     : "memory");
}

#pragma GCC diagnostic pop

uint8_t port_read(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_write(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void interrupts_disable() { asm volatile("cli" : : : "memory"); }

void interrupts_enable() { asm volatile("sti" : : : "memory"); }
