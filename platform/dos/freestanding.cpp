// What a freestanding C++ program still needs: the compiler may emit calls to
// these for copies and clears of records. DS = ES and DF = 0 throughout.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (count == 0 || destination <= source) return memcpy(destination, source, count);
    // Overlapping upwards: copy from the last byte down.
    uint8_t* d = static_cast<uint8_t*>(destination) + count - 1;
    const uint8_t* s = static_cast<const uint8_t*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const uint8_t* l = static_cast<const uint8_t*>(left);
    const uint8_t* r = static_cast<const uint8_t*>(right);
    for (; count; --count, ++l, ++r)
        if (*l != *r) return *l - *r;
    return 0;
}

// Only reachable through a broken object; there is nothing better to do.
void __cxa_pure_virtual() {
    asm volatile("movw $0x4C00, %ax\n\tint $0x21");
    __builtin_unreachable();
}

}  // extern "C"
