// DOS's memory arena: the chain of memory control blocks, walked and checked
// at every step as DOS does (48h, 49h, 4Ah).
#ifndef PLATFORM_MODEL_DOS_MEMORY_H
#define PLATFORM_MODEL_DOS_MEMORY_H

#include <stdint.h>

#include <vector>

namespace model {

class machine;

struct memory_block {
    uint16_t mcb;    // segment of the MCB; the block starts at mcb + 1
    uint8_t type;    // 'M' or 'Z'
    uint16_t owner;  // 0: free, 8: DOS
    uint16_t size;   // paragraphs
};

struct arena_result {
    uint16_t error;  // 0, 7, 8, 9
    uint16_t value;  // segment (48h), or the largest size offered (error 8)
};

class dos_memory {
public:
    explicit dos_memory(machine& m) : m_(m) {}

    uint16_t first_mcb = 0;

    arena_result allocate(uint16_t paragraphs, uint16_t owner);  // 48h, first fit
    arena_result free(uint16_t segment);                         // 49h
    arena_result resize(uint16_t segment, uint16_t paragraphs);  // 4Ah
    // Frees every block `owner` holds (what DOS does at a process's end).
    void free_owned_by(uint16_t owner);

    // The chain as it stands, up to the last block or the first bad one.
    std::vector<memory_block> blocks() const;
    bool intact() const;
    uint16_t largest_free() const;
    // What 4Ah could make of `segment`'s block: its size and the free blocks
    // right behind it.
    uint16_t largest_size_for(uint16_t segment) const;
    // Writes one MCB (boot, tests that arrange memory).
    void write_mcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size,
                   const char* name = nullptr);
    // Breaks the chain: the type byte of the MCB after `segment`'s block (or,
    // for 0, the last one) is no longer 'M' or 'Z'.
    void damage_after(uint16_t segment);

private:
    bool join_free_after(uint16_t mcb, uint16_t* error);
    machine& m_;
};

}  // namespace model

#endif
