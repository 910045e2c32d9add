// Video BIOS, interrupt 10h. AX is taken as lost in every call (some BIOSes
// return junk there); old BIOSes lose BP (and some DS) in the scroll call, so
// we keep both around it rather than trust them.
#include "platform/pc.h"

void bios_set_video_mode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("int $0x10" : "+a"(ax) : : "cc", "memory");
}

void bios_set_cursor_shape(uint16_t shape) {
    uint16_t ax = 0x0100;
    asm volatile("int $0x10" : "+a"(ax) : "c"(shape) : "cc");
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
    uint16_t ax = 0x0200;
    asm volatile("int $0x10"
                 : "+a"(ax)
                 : "b"(uint16_t(page << 8)), "d"(uint16_t(row << 8 | col))
                 : "cc");
}

bios_cursor bios_get_cursor(uint8_t page) {
    uint16_t shape, position;
    uint16_t ax = 0x0300;
    asm volatile("int $0x10"
                 : "+a"(ax), "=c"(shape), "=d"(position)
                 : "b"(uint16_t(page << 8))
                 : "cc");
    return bios_cursor{uint8_t(position >> 8), uint8_t(position), shape};
}

void bios_set_active_page(uint8_t page) {
    uint16_t ax = uint16_t(0x0500 | page);
    asm volatile("int $0x10" : "+a"(ax) : : "cc", "memory");
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                    uint8_t bottom, uint8_t right) {
    uint16_t ax = uint16_t(0x0600 | lines);
    asm volatile("pushw %%bp\n\t"
                 "pushw %%ds\n\t"
                 "int $0x10\n\t"
                 "popw %%ds\n\t"
                 "popw %%bp"
                 : "+a"(ax)
                 : "b"(uint16_t(attribute << 8)),
                   "c"(uint16_t(top << 8 | left)), "d"(uint16_t(bottom << 8 | right))
                 : "cc", "memory");
}

void bios_write_char_attribute(uint8_t page, uint8_t character, uint8_t attribute,
                               uint16_t count) {
    uint16_t ax = uint16_t(0x0900 | character);
    asm volatile("int $0x10"
                 : "+a"(ax)
                 : "b"(uint16_t(page << 8 | attribute)),
                   "c"(count)
                 : "cc", "memory");
}

video_state bios_get_video_state() {
    uint16_t ax = 0x0F00, bx;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc");
    return video_state{uint8_t(ax), uint8_t(ax >> 8), uint8_t(bx >> 8)};
}

void bios_set_palette(far_address table17) {
    uint16_t ax = 0x1002;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "int $0x10\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "r"(table17.segment), "d"(table17.offset)
                 : "cc");
}

// ES:BP come back as the font's address, which we do not want: both are kept.
uint8_t bios_font_last_row() {
    uint16_t ax = 0x1130, dx = 0;
    asm volatile("pushw %%bp\n\t"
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
