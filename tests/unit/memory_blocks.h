// The memory arena as the run tests read and arrange it.
#ifndef TESTS_UNIT_MEMORY_BLOCKS_H
#define TESTS_UNIT_MEMORY_BLOCKS_H

#include <stdint.h>

#include "platform/model/machine.h"

// Paragraphs of the block at `segment`, 0 when no block starts there.
inline uint16_t block_size(const model::machine& m, uint16_t segment) {
    for (const model::memory_block& b : m.memory_blocks())
        if (b.mcb + 1 == segment) return b.size;
    return 0;
}

// A free hole of 31 paragraphs low in memory, left by a program that has
// gone: the console block fits there, so the program keeps all the rest of
// memory and has some to spare for the child.
inline void open_hole_below_program(model::machine& m) {
    if (!m.booted()) m.boot();
    const model::memory_block dos = m.memory_blocks().front();
    m.arena.write_mcb(dos.mcb, 'M', dos.owner, uint16_t(dos.size - 0x20));
    m.arena.write_mcb(uint16_t(dos.mcb + dos.size - 0x1F), 'M', 0, 0x1F);
}

#endif
