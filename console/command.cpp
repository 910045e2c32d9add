#include "console/command.h"

#include "console/ending.h"
#include "console/key_wait.h"
#include "console/launch_step.h"
#include "console/memory.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/sound_timer.h"
#include "console/transient.h"
#include "platform/pc.h"

namespace {

// DOS reads the path and the EXEC block during EXEC, when the transient
// part is free memory: both are resident.
constexpr char default_interpreter[] = "\\COMMAND.COM";
exec_parameter_block child_parameters;
// Read only before the child: transient.
TRANSIENT_CONST constexpr char comspec[] = "COMSPEC=";
constexpr uint16_t comspec_length = sizeof comspec - 1;
constexpr uint16_t largest_environment = 0x8000;
constexpr uint8_t skip_leading_separators = 0x01;

TRANSIENT bool entry_is_comspec(uint16_t segment, uint16_t offset) {
    for (uint16_t i = 0; i < comspec_length; ++i)
        if (far_read_byte(segment, uint16_t(offset + i)) != uint8_t(comspec[i])) return false;
    return true;
}

constexpr uint16_t psp_fcb1 = offsetof(program_segment_prefix, fcb1);
constexpr uint16_t psp_fcb2 = offsetof(program_segment_prefix, fcb2);
constexpr uint16_t psp_tail = offsetof(program_segment_prefix, tail_count);

TRANSIENT void blank_fcb(uint16_t offset) {
    for (uint16_t i = 0; i < sizeof(file_control_block); ++i)
        far_write_byte(
            process.psp_segment, uint16_t(offset + i),
            i >= offsetof(file_control_block, name) && i < offsetof(file_control_block, rest) ? ' '
                                                                                              : 0);
}

}  // namespace

TRANSIENT void build_command_tail(text_value command) {
    if (command.length > longest_command) raise_run_time_error(error_illegal_function_call);
    // The program's own tail has been read by now (the command holds it).
    const uint16_t block = process.psp_segment;
    uint16_t at = psp_tail;
    if (command.length == 0) {
        far_write_byte(block, at++, 0);
    } else {
        far_write_byte(block, at++, uint8_t(3 + command.length));
        far_write_byte(block, at++, '/');
        far_write_byte(block, at++, 'C');
        far_write_byte(block, at++, ' ');
        for (uint16_t i = 0; i < command.length; ++i)
            far_write_byte(block, at++, uint8_t(command.bytes[i]));
    }
    far_write_byte(block, at, '\r');
}

TRANSIENT far_address find_command_interpreter() {
    const uint16_t environment = process.environment_segment;
    if (environment != 0) {
        uint16_t offset = 0;
        while (offset < largest_environment && far_read_byte(environment, offset) != 0) {
            if (entry_is_comspec(environment, offset))
                return far_address{uint16_t(offset + comspec_length), environment};
            while (offset < largest_environment && far_read_byte(environment, offset) != 0)
                ++offset;
            ++offset;
        }
    }
    return program_data(default_interpreter, sizeof default_interpreter);
}

// A key swallowed after the wait stays ours until it is let go, too.
// The Ctrl-Break setting goes back last: with BREAK ON, DOS looks for Ctrl-C
// before nearly every call from then on, and a Ctrl+C left in the keyboard
// buffer ends the program there, through the Ctrl-C handler found at start.
// It must then find nothing of ours on any vector DOS does not restore
// itself: all but the critical-error handler, which DOS does, go back.
TRANSIENT void release_for_child() {
    hold_while_swallowed_key_down();
    reset_sound_and_timer();
    process.transient_gone = true;
    give_back_spare_memory();
    release_keyboard_handler();
    interrupts_disable();
    hand_back_vector(overflow_slot);
    hand_back_vector(ctrl_c_slot);
    hand_back_vector(divide_slot);
    interrupts_enable();
    show_cursor();
    restore_break_checking();
    process.handed_over = true;
}

namespace {

// Three words are parsed: the program's name (only to step over it), then
// the two words DOS hands the child as its FCBs.
TRANSIENT far_address prepare_child(bool empty_command) {
    const uint16_t psp = process.psp_segment;
    const far_address fcb1{psp_fcb1, psp};
    const far_address fcb2{psp_fcb2, psp};
    blank_fcb(psp_fcb1);
    blank_fcb(psp_fcb2);
    far_address source{uint16_t(empty_command ? psp_tail : psp_tail + 4), psp};
    uint8_t result = dos_parse_filename(&source, fcb1, skip_leading_separators);
    result = dos_parse_filename(&source, fcb1, result);
    dos_parse_filename(&source, fcb2, result);

    child_parameters = exec_parameter_block{0, far_address{psp_tail, psp}, fcb1, fcb2};
    return program_data(&child_parameters, sizeof child_parameters);
}

}  // namespace

uint16_t start_child(far_address interpreter, bool empty_command) {
    return dos_exec(interpreter, prepare_child(empty_command));
}

// A handler the child left is the one handed on at the end only where it
// stays, a resident program's or DOS's: an interpreter may leave its own in
// the block DOS freed when it ended, and the next interrupt would run into
// whatever comes to be written there. For the timer that is the next tick,
// and DOS enables interrupts inside its calls (DOSBox and MS-DOS in every
// int 21h, FreeDOS in all but 25h and 35h): so, with interrupts still off
// from EXEC's return and before any DOS call, all four are judged from the
// vector table itself (the arena's start is known from the start-up), and
// the timer gets its handler and its standard rate back before interrupts
// come on again. Then Ctrl-Break checking goes off, before any call that
// DOS checks: with BREAK ON, DOS ends the program at a Ctrl-C there, and
// nothing of ours may be on a vector then.
void reclaim_after_child() {
    process.handed_over = false;
    interrupts_disable();
    for (uint8_t slot = first_child_slot; slot < vector_slots; ++slot) {
        const far_address left = vector_in_table(vector_number[slot]);
        if (stays_allocated(left)) process.hand_back[slot] = left;
    }
    reset_sound_and_timer();
    switch_off_break_checking();
    take_child_vectors();
    install_keyboard_handler();
    take_bios_cursor();
    if (console.cursor_row == console.rows) write_line_end();
    take_back_spare_memory();
}

void take_child_vectors() {
    interrupts_disable();
    dos_set_vector_to(vector_number[overflow_slot], our_entry::overflow);
    dos_set_vector_to(vector_number[ctrl_c_slot], our_entry::ctrl_c);
    dos_set_vector_to(vector_number[divide_slot], our_entry::divide_error);
    interrupts_enable();
}

LAUNCH_SERVICE void run_command(text_value command) {
    launch_step step(__builtin_return_address(0));
    build_command_tail(command);
    const far_address interpreter = find_command_interpreter();
    release_for_child();
    const uint16_t result = start_child(interpreter, command.length == 0);
    reclaim_after_child();
    if (result == dos_ok) return;
    raise_run_time_error(result == dos_insufficient_memory ? error_out_of_memory
                                                           : error_illegal_function_call);
}
