// What the start-up records about the process for the services after it.
#ifndef CONSOLE_PROCESS_H
#define CONSOLE_PROCESS_H

#include <stdint.h>

#include "platform/layouts.h"

struct process_record {
    uint8_t dos_major;
    uint8_t dos_minor;
    uint16_t psp_segment;
    uint16_t environment_segment;
    // Handler DOS left on 00h (updated by what a child leaves in memory that
    // stays allocated).
    far_address dos_divide_handler;
    // Handlers found when 04h and 24h were taken over.
    far_address found_overflow_handler;
    far_address found_critical_handler;
    bool vectors_taken;
    // From the end of the hand-over to the child until it is taken back.
    bool handed_over;
    // From the hand-over on, for good: what only ran before the child is
    // no longer there to read.
    bool transient_gone;
    // Timer interrupt 08h as found at start.
    far_address timer_handler;
    bool timer_taken;
};
extern process_record process;

#endif
