// Video BIOS, interrupt 10h. AX is taken as lost in every call (some BIOSes
// return junk there); old BIOSes lose BP (and some DS) in the scroll call, so
// we keep both around it rather than trust them. Constant function numbers
// are loaded in the asm, as 16-bit moves, not by the compiler as 32-bit ones.
#include "platform/pc.h"

void bios_set_video_mode(uint8_t mode) {
    asm volatile("movb $0x00, %%ah\n\tint $0x10" : "+a"(mode) : : "cc", "memory");
}

// The shape is moved into CX in the asm: a constant one is then a 16-bit
// immediate too.
void bios_set_cursor_shape(uint16_t shape) {
    asm volatile("movw %w0, %%cx\n\tmovw $0x0100, %%ax\n\tint $0x10"
                 :
                 : "g"(shape)
                 : "eax", "ecx", "cc");
}

// The page is moved into BH in the asm: a byte load, where the compiler
// would build BX in a 32-bit register.
void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
    asm volatile(
        "movb %0, %%bh\n\t"
        "movw $0x0200, %%ax\n\t"
        "int $0x10"
        :
        : "qmi"(page), "d"(uint16_t(row << 8 | col))
        : "eax", "ebx", "cc");
}

bios_cursor bios_get_cursor(uint8_t page) {
    uint16_t shape, position;
    asm volatile(
        "movb %2, %%bh\n\t"
        "movw $0x0300, %%ax\n\t"
        "int $0x10"
        : "=c"(shape), "=d"(position)
        : "qmi"(page)
        : "eax", "ebx", "cc");
    return bios_cursor{uint8_t(position >> 8), uint8_t(position), shape};
}

void bios_set_active_page(uint8_t page) {
    asm volatile("movb $0x05, %%ah\n\tint $0x10" : "+a"(page) : : "cc", "memory");
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    asm volatile(
        "movb $0x06, %%ah\n\t"
        "movb %1, %%bh\n\t"
        "pushw %%bp\n\t"
        "pushw %%ds\n\t"
        "int $0x10\n\t"
        "popw %%ds\n\t"
        "popw %%bp"
        : "+a"(lines)
        : "qmi"(attribute), "c"(uint16_t(top << 8 | left)), "d"(uint16_t(bottom << 8 | right))
        : "ebx", "cc", "memory");
}

void bios_write_char_attribute(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count) {
    asm volatile("movb $0x09, %%ah\n\tint $0x10"
                 : "+a"(character)
                 : "b"(uint16_t(page << 8 | attribute)), "c"(count)
                 : "cc", "memory");
}

video_state bios_get_video_state() {
    uint16_t ax = 0x0F00, bx;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc");
    return video_state{uint8_t(ax), uint8_t(ax >> 8), uint8_t(bx >> 8)};
}

// The table comes in EDX, the segment high: through the stack, the offset
// lands in DX and the segment in ES.
// ES is our segment already, as everywhere in compiled code.
void bios_set_palette(const uint8_t* table17) {
    asm volatile(
        "movw $0x1002, %%ax\n\t"
        "int $0x10"
        :
        : "d"(uint16_t(reinterpret_cast<uintptr_t>(table17)))
        : "eax", "cc", "memory");
}

// ES:BP come back as the font's address, which we do not want: both are kept.
uint8_t bios_font_last_row() {
    uint16_t ax = 0x1130, dx = 0;
    asm volatile(
        "pushw %%bp\n\t"
        "pushw %%es\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popw %%bp"
        : "+a"(ax), "+d"(dx)
        : "b"(uint16_t(0x0000))
        : "ecx", "cc");
    return uint8_t(dx);
}

ega_information bios_ega_information() {
    uint16_t ax = 0x1200, bx = 0x0010, cx;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "=c"(cx) : : "cc");
    return ega_information{uint8_t(bx) != 0x10, uint8_t(bx >> 8), uint8_t(cx)};
}

uint8_t bios_display_combination() {
    uint16_t ax = 0x1A00, bx;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc");
    return uint8_t(ax) == 0x1A ? uint8_t(bx) : 0;
}
