// The memory arena as DOS 2-6 keeps it: a chain of MCBs from the first one,
// each 'M' but the last 'Z'; free blocks are joined while walking; a type byte
// that is neither ends the walk with "memory control blocks destroyed".
#include "platform/model/dos_memory.h"

#include "platform/model/machine.h"

namespace model {

namespace {

constexpr uint16_t arena_destroyed = 7, insufficient = 8, invalid_block = 9;

bool valid_type(uint8_t type) { return type == 'M' || type == 'Z'; }

}  // namespace

void dos_memory::write_mcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size,
                           const char* name) {
    physical_memory& mem = m_.memory;
    mem.set_byte(mcb, 0, type);
    mem.set_word(mcb, 1, owner);
    mem.set_word(mcb, 3, size);
    if (name) {
        for (int i = 0; i < 8; ++i) mem.set_byte(mcb, uint16_t(8 + i), 0);
        for (int i = 0; i < 8 && name[i]; ++i) mem.set_byte(mcb, uint16_t(8 + i), uint8_t(name[i]));
    }
}

// Joins the free blocks that follow `mcb` into it, as DOS does on every walk.
bool dos_memory::join_free_after(uint16_t mcb, uint16_t* error) {
    physical_memory& mem = m_.memory;
    while (mem.byte(mcb, 0) == 'M') {
        const uint16_t next = uint16_t(mcb + mem.word(mcb, 3) + 1);
        const uint8_t type = mem.byte(next, 0);
        if (!valid_type(type)) {
            *error = arena_destroyed;
            return false;
        }
        if (mem.word(next, 1) != 0) break;
        mem.set_word(mcb, 3, uint16_t(mem.word(mcb, 3) + mem.word(next, 3) + 1));
        mem.set_byte(mcb, 0, type);
    }
    return true;
}

arena_result dos_memory::allocate(uint16_t paragraphs, uint16_t owner) {
    physical_memory& mem = m_.memory;
    uint16_t largest = 0;
    uint16_t mcb = first_mcb;
    for (;;) {
        if (!valid_type(mem.byte(mcb, 0))) return {arena_destroyed, 0};
        if (mem.word(mcb, 1) == 0) {
            uint16_t error = 0;
            if (!join_free_after(mcb, &error)) return {error, 0};
            const uint16_t size = mem.word(mcb, 3);
            if (size >= paragraphs) {
                if (size > paragraphs) {
                    const uint16_t rest = uint16_t(mcb + paragraphs + 1);
                    write_mcb(rest, mem.byte(mcb, 0), 0, uint16_t(size - paragraphs - 1));
                    mem.set_byte(mcb, 0, 'M');
                    mem.set_word(mcb, 3, paragraphs);
                }
                mem.set_word(mcb, 1, owner);
                return {0, uint16_t(mcb + 1)};
            }
            if (size > largest) largest = size;
        }
        if (mem.byte(mcb, 0) == 'Z') return {insufficient, largest};
        mcb = uint16_t(mcb + mem.word(mcb, 3) + 1);
    }
}

arena_result dos_memory::free(uint16_t segment) {
    const uint16_t mcb = uint16_t(segment - 1);
    if (!valid_type(m_.memory.byte(mcb, 0))) return {invalid_block, 0};
    m_.memory.set_word(mcb, 1, 0);
    return {0, 0};
}

arena_result dos_memory::resize(uint16_t segment, uint16_t paragraphs) {
    physical_memory& mem = m_.memory;
    const uint16_t mcb = uint16_t(segment - 1);
    if (!valid_type(mem.byte(mcb, 0))) return {invalid_block, 0};
    uint16_t error = 0;
    if (!join_free_after(mcb, &error)) return {error, 0};
    const uint16_t size = mem.word(mcb, 3);
    // Too little: the block stays as large as it could be made.
    if (paragraphs > size) return {insufficient, size};
    if (paragraphs < size) {
        const uint16_t rest = uint16_t(mcb + paragraphs + 1);
        write_mcb(rest, mem.byte(mcb, 0), 0, uint16_t(size - paragraphs - 1));
        mem.set_byte(mcb, 0, 'M');
        mem.set_word(mcb, 3, paragraphs);
    }
    return {0, 0};
}

uint16_t dos_memory::largest_size_for(uint16_t segment) const {
    const physical_memory& mem = m_.memory;
    uint16_t mcb = uint16_t(segment - 1);
    uint32_t size = mem.word(mcb, 3);
    while (mem.byte(mcb, 0) == 'M') {
        mcb = uint16_t(mcb + mem.word(mcb, 3) + 1);
        if (!valid_type(mem.byte(mcb, 0)) || mem.word(mcb, 1) != 0) break;
        size += uint32_t(mem.word(mcb, 3)) + 1;
    }
    return uint16_t(size > 0xFFFF ? 0xFFFF : size);
}

void dos_memory::free_owned_by(uint16_t owner) {
    for (const memory_block& b : blocks())
        if (valid_type(b.type) && b.owner == owner) m_.memory.set_word(b.mcb, 1, 0);
}

std::vector<memory_block> dos_memory::blocks() const {
    std::vector<memory_block> out;
    const physical_memory& mem = m_.memory;
    uint16_t mcb = first_mcb;
    for (int guard = 0; guard < 4096; ++guard) {
        const memory_block b{mcb, mem.byte(mcb, 0), mem.word(mcb, 1), mem.word(mcb, 3)};
        out.push_back(b);
        if (b.type != 'M') break;
        mcb = uint16_t(mcb + b.size + 1);
    }
    return out;
}

bool dos_memory::intact() const {
    const auto all = blocks();
    return !all.empty() && all.back().type == 'Z';
}

uint16_t dos_memory::largest_free() const {
    uint16_t largest = 0;
    uint32_t run = 0;
    bool in_run = false;
    for (const memory_block& b : blocks()) {
        if (!valid_type(b.type)) break;
        if (b.owner == 0) {
            run = in_run ? run + b.size + 1 : b.size;
            in_run = true;
            if (run > largest) largest = uint16_t(run > 0xFFFF ? 0xFFFF : run);
        } else {
            in_run = false;
        }
    }
    return largest;
}

void dos_memory::damage_after(uint16_t segment) {
    const auto all = blocks();
    if (all.empty()) return;
    uint16_t target = all.back().mcb;
    if (segment != 0) {
        const uint16_t mcb = uint16_t(segment - 1);
        if (m_.memory.byte(mcb, 0) == 'M') target = uint16_t(mcb + m_.memory.word(mcb, 3) + 1);
        else target = mcb;
    }
    m_.memory.set_byte(target, 0, 0x00);
}

}  // namespace model
