// DOS, interrupt 21h, and the network check of interrupt 2Ah. Each function
// is one call. DOS keeps every register it does not answer in, except where
// noted; DS and ES are put back wherever a call needs them elsewhere.
// Constant function numbers are loaded in the asm: the compiler would load
// them as 32-bit immediates, twice the bytes in 16-bit code.
#include "platform/dos/interrupt_stubs.h"
#include "platform/dos/stack_probe.h"
#include "platform/pc.h"

dos_version_number dos_version() {
    uint16_t ax = 0x3000;
    asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "cc");
    return dos_version_number{uint8_t(ax), uint8_t(ax >> 8)};
}

// Interrupt 20h wants CS = the PSP, which a .COM always has.
void dos_return_dos1() {
    asm volatile("int $0x20");
    __builtin_unreachable();
}

void dos_terminate(uint8_t status) {
    stack_probe_end();
    asm volatile("movb $0x4C, %%ah\n\tint $0x21" : "+a"(status));
    __builtin_unreachable();
}

// Only DL is read: a constant character is a 2-byte load.
void dos_direct_console_output(uint8_t character) {
    asm volatile("movw $0x0600, %%ax\n\tint $0x21" : : "d"(character) : "eax", "cc", "memory");
}

// The console device's handler calls the BIOS teletype with BX set for it,
// and some BIOSes lose BP as they scroll.
void dos_fast_console_output(uint8_t character) {
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x29\n\t"
        "popl %%ebp"
        :
        : "a"(character)
        : "ebx", "cc", "memory");
}

void dos_flush_and_read_key() {
    asm volatile("movw $0x0C07, %%ax\n\tint $0x21" : : : "eax", "cc", "memory");
}

// The byte goes out from our stack: pushed there, and SS = DS, so DS:DX =
// SS:SP reaches it (its low byte; CX = 1).
void dos_write_byte(uint16_t handle, uint8_t byte) {
    asm volatile(
        "pushw %%dx\n\t"
        "movw %%sp, %%dx\n\t"
        "movw $0x4000, %%ax\n\t"
        "int $0x21\n\t"
        "popw %%dx"
        :
        : "b"(handle), "c"(uint16_t(1)), "d"(byte)
        : "eax", "cc", "memory");
}

bool dos_device_information(uint16_t handle, uint16_t* information) {
    uint16_t ax = 0x4400, dx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle));
    if (failed) return false;
    *information = dx;
    return true;
}

// DL is the answer; the asm loads DX, as DOS reads the subfunction from AL.
uint8_t dos_get_break_checking() {
    uint16_t dx;
    asm volatile("movw $0x3300, %%ax\n\txorw %%dx, %%dx\n\tint $0x21" : "=d"(dx) : : "eax", "cc");
    return uint8_t(dx);
}

void dos_set_break_checking(uint8_t on) {
    asm volatile("movw $0x3301, %%ax\n\tint $0x21" : : "d"(on) : "eax", "cc");
}

namespace {

// The int 21h functions that answer with a far address in ES:BX: AH the
// function, AL what it takes.
__attribute__((always_inline)) inline far_address far_address_in_es_bx(uint8_t ah, uint8_t al) {
    uint16_t offset, segment;
    asm volatile(
        "movb %[ah], %%ah\n\t"
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w2\n\t"
        "popw %%es"
        : "+a"(al), "=b"(offset), "=r"(segment)
        : [ah] "i"(ah)
        : "cc");
    return far_address{offset, segment};
}

}  // namespace

// The answer is made in EAX, the segment high and the offset low, as a far
// address is returned. (The list of lists keeps the shared asm: its caller
// takes the halves apart again.)
far_address dos_get_vector(uint8_t number) {
    uint32_t address;
    asm volatile(
        "movb $0x35, %%ah\n\t"
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %%ax\n\t"
        "popw %%es\n\t"
        "shll $16, %%eax\n\t"
        "movw %%bx, %%ax"
        : "=a"(address)
        : "a"(number)
        : "ebx", "cc");
    return __builtin_bit_cast(far_address, address);
}

// LDS takes the far address from where it is stored; DS is ours again after.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) void dos_set_vector_from(uint8_t number, const far_address* stored) {
#pragma GCC diagnostic pop
    asm volatile(
        "movw %[ax], %%ax\n\t"
        "pushw %%ds\n\t"
        "ldsw %[stored], %%dx\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : [ax] "i"(0x2500 | number), [stored] "m"(*stored)
        : "eax", "edx", "cc", "memory");
}

// Our own entries lie in our segment, which DS is already: the offset alone
// goes into DX.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) void dos_set_vector_to(uint8_t number, our_entry entry) {
#pragma GCC diagnostic pop
#define SET_TO(stub)                                                      \
    asm volatile("movw %[ax], %%ax\n\tmovw $" #stub ", %%dx\n\tint $0x21" \
                 :                                                        \
                 : [ax] "i"(0x2500 | number)                              \
                 : "eax", "edx", "cc", "memory")
    switch (entry) {
    case our_entry::keyboard_stub: SET_TO(keyboard_stub); break;
    case our_entry::divide_error: SET_TO(divide_error_stub); break;
    case our_entry::overflow: SET_TO(overflow_stub); break;
    case our_entry::critical_error: SET_TO(critical_error_stub); break;
    case our_entry::ctrl_c: SET_TO(ctrl_c_stub); break;
    }
#undef SET_TO
}

// On a refusal DOS answers the error in AX and the largest block it has in BX.
// Only the steps before the child allocate: it lies in the transient part.
__attribute__((section("transient.text"))) dos_memory_result dos_allocate(uint16_t paragraphs) {
    uint16_t ax = 0x4800, bx = paragraphs;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
    if (failed) return dos_memory_result{ax, bx};
    return dos_memory_result{dos_ok, ax};
}

dos_memory_result dos_resize_block(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax, bx = paragraphs;
    bool failed;
    asm volatile(
        "movw $0x4A00, %%ax\n\t"
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "=&a"(ax), "+b"(bx), "=@ccc"(failed)
        : "r"(segment)
        : "memory");
    if (failed) return dos_memory_result{ax, bx};
    return dos_memory_result{dos_ok, bx};
}

uint16_t dos_free_block(uint16_t segment) {
    uint16_t ax = 0x4900;
    bool failed;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w2, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "=@ccc"(failed)
        : "r"(segment)
        : "memory");
    return failed ? ax : uint16_t(dos_ok);
}

far_address dos_list_of_lists() { return far_address_in_es_bx(0x52, 0); }

// DS:SI = the text, ES:DI = the FCB; DOS leaves SI behind what it parsed.
uint8_t dos_parse_filename(far_address* source, far_address fcb, uint8_t options) {
    uint16_t ax = uint16_t(0x2900 | options);
    uint16_t si = source->offset;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w2, %%ds\n\t"
        "movw %w3, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+a"(ax), "+S"(si)
        : "r"(source->segment), "r"(fcb.segment), "D"(fcb.offset)
        : "cc", "memory");
    source->offset = si;
    return uint8_t(ax);
}

void dos_disk_reset() {
    asm volatile("movw $0x0D00, %%ax\n\tint $0x21" : : : "eax", "cc", "memory");
}

// 59h loses CL, DX, SI, DI, BP, DS and ES.
uint16_t dos_extended_error() {
    uint16_t ax;
    asm volatile(
        "movw $0x5900, %%ax\n\t"
        "xorw %%bx, %%bx\n\t"
        "pushw %%bp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popw %%bp"
        : "=a"(ax)
        :
        : "ebx", "ecx", "edx", "esi", "edi", "cc");
    return ax;
}

uint8_t network_installation_check() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x2A" : "+a"(ax) : : "cc");
    return uint8_t(ax >> 8);
}
