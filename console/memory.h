// The program's DOS memory: its own block, and the block the start-up asks
// for the console services' own use, given back for the child's time.
#ifndef CONSOLE_MEMORY_H
#define CONSOLE_MEMORY_H

#include <stdint.h>

#include "platform/layouts.h"
#include "platform/pc.h"

struct memory_record {
    uint16_t held_paragraphs;  // size of the program's block
    uint16_t given_back;       // paragraphs handed back for a child
    uint16_t console_block;    // segment of the console block, 0 before it exists
    uint16_t first_mcb;        // where DOS's arena begins, from the start-up on
};
extern memory_record memory;

constexpr uint16_t console_block_paragraphs = 16;

// A DOS memory error other than "insufficient memory" ends the program:
// 7 with "DOS memory-arena error", any other with "Far heap corrupt".
// Returns the error for the caller to judge when it is 0 or 8.
uint16_t judged(uint16_t error);

// The program's block grown to all the memory DOS can give; where the arena
// begins is recorded too.
void take_all_memory();
// The console block; refused for lack of memory, the free part of the
// program's block is given back and the request made once more.
void allocate_console_block();
// Shrinks the program's block to what must stay while a child runs,
// remembering the amount, and gives the console block back: what DOS reads
// for the child (the tail, the FCBs, the EXEC block, the default path) is
// in the program's own resident part.
void give_back_spare_memory();
// Grows it again by that amount, or to the largest size DOS then offers.
void take_back_spare_memory();

// Whether memory at `address` outlives the program: not in a free block nor
// in one of the program's own, which DOS frees when it ends. The arena is
// checked as it is walked; a broken chain is "DOS memory-arena error".
bool stays_allocated(far_address address);

#endif
