// The program's DOS memory: its own block, and the small block the console
// services keep what they hand to DOS in.
#ifndef CONSOLE_MEMORY_H
#define CONSOLE_MEMORY_H

#include <stdint.h>

#include "platform/layouts.h"
#include "platform/pc.h"

struct memory_record {
    uint16_t held_paragraphs;   // size of the program's block
    uint16_t given_back;        // paragraphs handed back for a child
    uint16_t console_block;     // segment of the console block, 0 before it exists
};
extern memory_record memory;

// Layout of the console block. The command tail and the FCBs go into the
// program's own PSP, which stays: what is in the block must stay too while
// the child runs, so the block shrinks to it then. The palette is copied in
// at the end, when the path and the EXEC block are no longer needed.
enum console_block_offset : uint16_t {
    block_default_interpreter = 0x00,  // 13 bytes
    block_exec_parameters = 0x10,  // 14 bytes
    block_palette = 0x00,  // 17 bytes
};
constexpr uint16_t console_block_paragraphs = 16;
constexpr uint16_t console_block_kept_paragraphs = 2;

// A DOS memory error other than "insufficient memory" ends the program:
// 7 with "DOS memory-arena error", any other with "Far heap corrupt".
// Returns the error for the caller to judge when it is 0 or 8.
uint16_t judged(uint16_t error);

// The program's block grown to all the memory DOS can give.
void take_all_memory();
// The console block; refused for lack of memory, the free part of the
// program's block is given back and the request made once more.
void allocate_console_block();
// Shrinks the program's block to what must stay while a child runs,
// remembering the amount; the console block moves down into that memory,
// keeping only what the child's time needs.
void give_back_spare_memory();
// Grows it again by that amount, or to the largest size DOS then offers.
void take_back_spare_memory();

// Whether memory at `address` outlives the program: not in a free block nor
// in one of the program's own, which DOS frees when it ends. The arena is
// checked as it is walked; a broken chain is "DOS memory-arena error".
bool stays_allocated(far_address address);

// Copies bytes into the console block and returns their far address.
far_address console_block_copy(uint16_t offset, const void* bytes, uint16_t length);

#endif
