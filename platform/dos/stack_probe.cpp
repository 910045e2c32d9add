// The measuring image only (-DSTACK_PROBE): the stack is filled with a
// pattern once the entry is done, and at the end the deepest byte written
// is looked up and appended to STACKUSE.LOG in the current directory, as
// "deepest above-band", both in bytes below the stack's top: the whole
// stack, and the part above __keyboard_stack_top (our code and whatever ran
// on its stack; the band's top itself written means as deep or deeper).
// tests/dos/stack_use.py runs the DOS cases with it.
#include "platform/dos/stack_probe.h"

#include <stdint.h>

extern "C" {
extern uint8_t __main_stack_bottom[];
__attribute__((used)) uint32_t stack_probe_saved_edi;
}

namespace {

char* put_decimal(char* out, uint16_t value) {
    char digits[5];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = digits[--n];
    return out;
}

}  // namespace

void stack_probe_fill() {
    uint8_t* here = reinterpret_cast<uint8_t*>(__builtin_frame_address(0));
    for (uint8_t* p = __main_stack_bottom; p < here - 32; ++p)
        *static_cast<volatile uint8_t*>(p) = stack_probe_pattern;
}

void stack_probe_record(uint16_t deepest, uint16_t above_band) {
    char line[16];
    char* end = put_decimal(line, deepest);
    *end++ = ' ';
    end = put_decimal(end, above_band);
    *end++ = '\r';
    *end++ = '\n';
    static const char name[] = "STACKUSE.LOG";
    uint32_t length = uint16_t(end - line);
    const char* file = name;
    char* text = line;
    asm volatile(
        "movw $0x3D01, %%ax\n\t"
        "int $0x21\n\t"
        "jnc 1f\n\t"
        "movb $0x3C, %%ah\n\t"
        "xorw %%cx, %%cx\n\t"
        "int $0x21\n\t"
        "jc 2f\n"
        "1:\n\t"
        "movw %%ax, %%bx\n\t"
        "movw $0x4202, %%ax\n\t"
        "xorw %%cx, %%cx\n\t"
        "xorw %%dx, %%dx\n\t"
        "int $0x21\n\t"
        "movb $0x40, %%ah\n\t"
        "movw %%si, %%cx\n\t"
        "movw %%di, %%dx\n\t"
        "int $0x21\n\t"
        "movb $0x3E, %%ah\n\t"
        "int $0x21\n"
        "2:"
        : "+d"(file), "+S"(length), "+D"(text)
        :
        : "eax", "ebx", "ecx", "cc", "memory");
}
