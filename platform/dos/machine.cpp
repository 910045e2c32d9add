// Far memory, ports and the interrupt flag. Far memory goes through FS (we
// require a 386), so DS = ES = SS stay as the compiled code assumes. Offsets
// go in BX, for 16-bit addressing: each access is a byte or two shorter than
// through a zero-extended 32-bit register, and most of them stay resident.
#include "platform/pc.h"

// FS from a constant segment is a push of it and a pop: no register to load.
__attribute__((always_inline)) inline void load_fs(uint16_t segment) {
    if (__builtin_constant_p(segment)) asm volatile("pushw %0\n\tpopw %%fs" : : "i"(segment));
    else asm volatile("movw %w0, %%fs" : : "r"(segment));
}

// A constant offset is a displacement of its own, with no BX to load: these
// are inlined at link time, where the offset is known (g++ warns as the
// declarations are not inline).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

__attribute__((always_inline)) uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    load_fs(segment);
    if (__builtin_constant_p(offset)) asm volatile("movb %%fs:%c1, %0" : "=q"(value) : "i"(offset));
    else asm volatile("movb %%fs:(%w1), %0" : "=q"(value) : "b"(offset));
    return value;
}

__attribute__((always_inline)) uint16_t far_read_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    load_fs(segment);
    if (__builtin_constant_p(offset)) asm volatile("movw %%fs:%c1, %0" : "=r"(value) : "i"(offset));
    else asm volatile("movw %%fs:(%w1), %0" : "=r"(value) : "b"(offset));
    return value;
}

__attribute__((always_inline)) void far_write_byte(uint16_t segment, uint16_t offset,
                                                   uint8_t value) {
    load_fs(segment);
    if (__builtin_constant_p(offset))
        asm volatile("movb %1, %%fs:%c0" : : "i"(offset), "q"(value) : "memory");
    else asm volatile("movb %1, %%fs:(%w0)" : : "b"(offset), "q"(value) : "memory");
}

__attribute__((always_inline)) void far_write_word(uint16_t segment, uint16_t offset,
                                                   uint16_t value) {
    load_fs(segment);
    if (__builtin_constant_p(offset))
        asm volatile("movw %1, %%fs:%c0" : : "i"(offset), "r"(value) : "memory");
    else asm volatile("movw %1, %%fs:(%w0)" : : "b"(offset), "r"(value) : "memory");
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

// One 32-bit read: the offset low, the segment high, as a far address is
// returned.
far_address vector_in_table(uint8_t number) {
    uint32_t address;
    load_fs(0);
    asm volatile("movl %%fs:(%w1), %0" : "=r"(address) : "b"(uint16_t(number * 4)));
    return __builtin_bit_cast(far_address, address);
}
