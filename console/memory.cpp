#include "console/memory.h"

#include "console/ending.h"
#include "console/launch_step.h"
#include "console/process.h"
#include "console/transient.h"

memory_record memory;

uint16_t judged(uint16_t error) {
    if (error != dos_ok && error != dos_insufficient_memory)
        report_fatal_error(error == dos_arena_destroyed ? failure_memory_arena : failure_far_heap);
    return error;
}

TRANSIENT void take_all_memory() {
    const far_address list = dos_list_of_lists();
    memory.first_mcb = far_read_word(list.segment, uint16_t(list.offset - 2));
    // No PC has a megabyte of free memory: this request must be refused.
    const dos_memory_result probe = dos_resize_block(process.psp_segment, 0xFFFF);
    if (judged(probe.error) == dos_ok) report_fatal_error(failure_memory_arena);
    const dos_memory_result grown = dos_resize_block(process.psp_segment, probe.value);
    if (judged(grown.error) != dos_ok) report_fatal_error(failure_memory_arena);
    memory.held_paragraphs = probe.value;
}

// Its own step, so that "Out of memory" here names the place behind the
// start-up's call of it.
TRANSIENT LAUNCH_SERVICE void allocate_console_block() {
    launch_step step(__builtin_return_address(0));
    dos_memory_result block = dos_allocate(console_block_paragraphs);
    if (judged(block.error) == dos_insufficient_memory) {
        const uint16_t keep = program_paragraphs();
        judged(dos_resize_block(process.psp_segment, keep).error);
        memory.held_paragraphs = keep;
        block = dos_allocate(console_block_paragraphs);
        if (judged(block.error) == dos_insufficient_memory)
            raise_run_time_error(error_out_of_memory);
    }
    memory.console_block = block.value;
}

TRANSIENT void give_back_spare_memory() {
    const uint16_t keep = resident_paragraphs();
    memory.given_back = 0;
    if (memory.console_block) {
        judged(dos_free_block(memory.console_block));
        memory.console_block = 0;
    }
    if (memory.held_paragraphs <= keep) return;
    judged(dos_resize_block(process.psp_segment, keep).error);
    memory.given_back = uint16_t(memory.held_paragraphs - keep);
    memory.held_paragraphs = keep;
}

void take_back_spare_memory() {
    const uint16_t wanted = uint16_t(memory.held_paragraphs + memory.given_back);
    dos_memory_result grown = dos_resize_block(process.psp_segment, wanted);
    if (judged(grown.error) == dos_insufficient_memory) {
        const uint16_t offered = grown.value;
        grown = dos_resize_block(process.psp_segment, offered);
        if (judged(grown.error) == dos_insufficient_memory)
            raise_run_time_error(error_out_of_memory);
        memory.held_paragraphs = offered;
    } else {
        memory.held_paragraphs = wanted;
    }
    memory.given_back = 0;
}

// Below the first MCB lies DOS itself, behind the last one ROM or upper
// memory that no block describes: both stay. An address past 1 MB (the HMA)
// wraps to one below the first MCB.
bool stays_allocated(far_address address) {
    const uint16_t paragraph = uint16_t(address.segment + (address.offset >> 4));
    uint16_t mcb = memory.first_mcb;
    for (;;) {
        if (paragraph < mcb) return true;
        const uint8_t type = far_read_byte(mcb, offsetof(memory_control_block, type));
        const bool last = type == 'Z';
        if (!last && type != 'M') report_fatal_error(failure_memory_arena);
        const uint16_t next =
            uint16_t(mcb + 1 + far_read_word(mcb, offsetof(memory_control_block, size)));
        if (paragraph < next) {
            const uint16_t owner = far_read_word(mcb, offsetof(memory_control_block, owner));
            return owner != 0 && owner != process.psp_segment;
        }
        if (last) return true;
        // A chain that does not climb would be walked for ever.
        if (next <= mcb) report_fatal_error(failure_memory_arena);
        mcb = next;
    }
}
