// Program end, fatal run-time errors and the hand-back of everything taken over.
#ifndef CONSOLE_ENDING_H
#define CONSOLE_ENDING_H

#include <stdint.h>

enum run_time_error : uint8_t {
    error_illegal_function_call = 5,
    error_overflow = 6,
    error_out_of_memory = 7,
    error_division_by_zero = 11,
    error_out_of_string_space = 14,
    error_device_timeout = 24,
    error_device_fault = 25,
    error_out_of_paper = 27,
    error_device_io = 57,
    error_device_unavailable = 68,
    error_permission_denied = 70,
    error_disk_not_ready = 71,
    error_disk_media = 72,
};

// Start-up and memory failures: reported without location or prompt.
enum start_up_failure : uint16_t {
    failure_dos_version = 0x9800,
    failure_memory_arena = 0x9803,
    failure_far_heap = 0x9804,
};
constexpr uint16_t first_start_up_failure = 0x9800;

struct ending_record {
    uint16_t current_error_code;  // 0 while the program runs
    bool ending;                  // an ending has begun: it is final
};
extern ending_record ending_state;

// The orderly end: exit status 0.
[[noreturn]] void end_program();
// The fatal report of a run-time error (1-255) or a start-up failure code.
[[noreturn]] void report_fatal_error(uint16_t code);
[[noreturn]] inline void raise_run_time_error(run_time_error n) { report_fatal_error(n); }
// Hands back what was taken over, then exits through DOS.
[[noreturn]] void shut_down(uint8_t status);
// The return prompt after a fatal report on an unredirected console.
void wait_before_return();

#endif
