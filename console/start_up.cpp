// The program's entry: takes over what the console services need, then runs
// the launch sequence once.
#include "console/ending.h"
#include "console/interrupts.h"
#include "console/key_wait.h"
#include "console/launch_step.h"
#include "console/memory.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/sound_timer.h"
#include "console/transient.h"
#include "launcher/launch_sequence.h"
#include "platform/pc.h"

process_record process;

namespace {

// The divide error, the overflow trap, critical errors and DOS's Ctrl-C call
// are ours from here on; the timer's handler is only recorded.
TRANSIENT void take_over_vectors() {
    for (uint8_t slot = 0; slot < vector_slots; ++slot)
        process.hand_back[slot] = dos_get_vector(vector_number[slot]);
    set_critical_chain(process.hand_back[critical_slot]);
    interrupts_disable();
    dos_set_vector_to(vector_number[critical_slot], our_entry::critical_error);
    interrupts_enable();
    take_child_vectors();
    process.vectors_taken = true;
}

constexpr uint8_t network_vector = 0x2A;

// A DOS may leave 2Ah empty (0000:0000): that is no network, and a call
// would run into the interrupt table.
TRANSIENT bool network_installed() {
    const far_address check = dos_get_vector(network_vector);
    if (check.segment == 0 && check.offset == 0) return false;
    return network_installation_check() != 0;
}

TRANSIENT void take_over_timer() {
    process.timer_taken = true;
    reset_sound_and_timer();
}

// Every record starts empty, as freshly loaded, also when the program is
// started again within one process.
TRANSIENT void clear_records() {
    console = console_state{};
    keyboard = keyboard_record{};
    process = process_record{};
    memory = memory_record{};
    ending_state = ending_record{};
    current_step = launch_step_record{};
    clear_string_space();
}

// Everything the console services take over, in order, before the launch
// sequence. Runs once and never again once the child has started.
// Nothing is on a vector of ours before the DOS version has passed and DOS's
// Ctrl-Break checking is off: until then DOS may still end the program (its
// own critical-error handler's Abort, or ^C with BREAK ON), and it would
// leave our handlers behind in freed memory.
TRANSIENT void take_over(const void* entry_return) {
    clear_records();
    // Until a launch step runs, a report names the place behind our entry.
    current_step.location = code_location(entry_return);
    const dos_version_number version = dos_version();
    if (version.major < 2) dos_return_dos1();
    process.dos_major = version.major;

    // The stack is already behind our data; the block need reach no further.
    dos_resize_block(program_segment(), program_paragraphs());
    process.psp_segment = program_segment();
    process.environment_segment =
        far_read_word(process.psp_segment, offsetof(program_segment_prefix, environment));

    if (version.major == 2 && version.minor < 10) report_fatal_error(failure_dos_version);

    switch_off_break_checking();
    take_over_vectors();
    start_console_screen();
    keyboard.break_shifts =
        version.major >= 3 && network_installed() ? ctrl_held | alt_held : ctrl_held;
    take_all_memory();
    start_console_redirection();
    allocate_console_block();
    take_over_timer();
    install_keyboard_handler();
}

}  // namespace

// Resident, not transient: the launch sequence runs in this frame, and what
// follows its run_command is returned into when the child has ended.
void start_up() {
    take_over(__builtin_return_address(0));
    launch_sequence();
}
