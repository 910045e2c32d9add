// The PC's first megabyte, byte for byte: vectors, BIOS data, DOS, programs,
// display memory. Addresses wrap at 1 MB as on a PC with A20 off.
#ifndef PLATFORM_MODEL_MEMORY_H
#define PLATFORM_MODEL_MEMORY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/layouts.h"

namespace model {

constexpr uint32_t megabyte = 0x100000;

// The mask makes the address wrap: FFFF:0010 adds up to 100000h and comes out as 0.
inline uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (megabyte - 1);
}

// One flat array, zero at the start. Single-byte access masks the address, and words and far
// pointers are built from it, so they wrap at the top as well.
class physical_memory {
public:
    physical_memory() : bytes_(megabyte, 0) {}

    uint8_t byte(uint32_t address) const { return bytes_[address & (megabyte - 1)]; }
    void set_byte(uint32_t address, uint8_t value) { bytes_[address & (megabyte - 1)] = value; }
    // Low byte first: bytes 34h 12h read as 1234h. A word at FFFFFh takes its high byte from
    // address 0.
    uint16_t word(uint32_t address) const {
        return uint16_t(byte(address) | byte(address + 1) << 8);
    }
    void set_word(uint32_t address, uint16_t value) {
        set_byte(address, uint8_t(value));
        set_byte(address + 1, uint8_t(value >> 8));
    }

    uint8_t byte(uint16_t segment, uint16_t offset) const { return byte(linear(segment, offset)); }
    uint16_t word(uint16_t segment, uint16_t offset) const { return word(linear(segment, offset)); }
    void set_byte(uint16_t segment, uint16_t offset, uint8_t value) {
        set_byte(linear(segment, offset), value);
    }
    void set_word(uint16_t segment, uint16_t offset, uint16_t value) {
        set_word(linear(segment, offset), value);
    }

    // The offset comes first, then the segment, as in the vector table: bytes 34h 12h 00h F0h give
    // F000:1234. set_far_pointer stores them in the same order, so the two must change together.
    far_address far_pointer(uint32_t address) const {
        return far_address{word(address), word(address + 2)};
    }
    void set_far_pointer(uint32_t address, far_address value) {
        set_word(address, value.offset);
        set_word(address + 2, value.segment);
    }

    std::vector<uint8_t> read(uint32_t address, size_t count) const;
    void write(uint32_t address, const void* bytes, size_t count);
    void fill(uint32_t address, uint8_t value, size_t count);
    // A NUL-terminated string (the terminator not included), at most `limit` bytes.
    std::string string_at(uint32_t address, size_t limit = 0x10000) const;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace model

#endif
