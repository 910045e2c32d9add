// What the start-up records about the process for the services after it.
#ifndef CONSOLE_PROCESS_H
#define CONSOLE_PROCESS_H

#include <stdint.h>

#include "platform/layouts.h"
#include "platform/pc.h"

// The interrupts the launcher takes over or hands back, each with one slot
// in the record. Those before the timer are ours; the end gives them back in
// this order, the divide error last, but for 23h, which DOS's end restores
// from the PSP. From the overflow trap on they are handed back for a child
// and judged again after it.
enum vector_slot : uint8_t {
    critical_slot,  // 24h: ours from the start to the end, a child's errors chained
    overflow_slot,  // 04h
    ctrl_c_slot,    // 23h: ours whenever the others are, and through the exit call
    divide_slot,    // 00h
    timer_slot,     // 08h: never ours; its handler goes back with the timer's rate
    vector_slots,
};
constexpr uint8_t first_child_slot = overflow_slot;
inline constexpr uint8_t vector_number[vector_slots] = {0x24, 0x04, 0x23, 0x00, 0x08};
constexpr uint8_t keyboard_vector = 0x09;  // chained, not handed back: the keyboard record's

struct process_record {
    uint8_t dos_major;
    uint16_t psp_segment;
    uint16_t environment_segment;
    // The handler each slot's vector gets when it is handed back: the one
    // found at start, or one a child left in memory that stays allocated.
    far_address hand_back[vector_slots];
    bool vectors_taken;
    // From the end of the hand-over to the child until it is taken back.
    bool handed_over;
    // From the hand-over on, for good: what only ran before the child is
    // no longer there to read.
    bool transient_gone;
    bool timer_taken;
};
extern process_record process;

// The slot's vector gets the handler to hand back; with interrupts disabled.
__attribute__((always_inline)) inline void hand_back_vector(uint8_t slot) {
    dos_set_vector_from(vector_number[slot], &process.hand_back[slot]);
}
// Our handlers on 04h, 23h and 00h: after the start-up's critical-error
// handler, and again after a child.
void take_child_vectors();

#endif
