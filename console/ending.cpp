#include "console/ending.h"

#include "console/key_wait.h"
#include "console/launch_step.h"
#include "console/memory.h"
#include "console/messages.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/sound_timer.h"
#include "platform/pc.h"

ending_record ending_state;

namespace {

// Every character of the report and the prompt goes to standard output. On
// the console that is the console device, through int 29h, where no DOS
// looks for Ctrl-C: FreeDOS's 06h does even with BREAK OFF, and a Ctrl+C in
// the keyboard buffer would put "^C" into the report and empty the buffer.
// Otherwise (redirected, or before the test) through 06h.
void report_char(uint8_t character) {
    if (console.output_on_console) dos_fast_console_output(character);
    else dos_direct_console_output(character);
}

void report_text(const char* text) {
    while (*text) report_char(uint8_t(*text++));
}

void report_message(uint16_t code) { report_text(message_text(code)); }

// A line end of the report. On the console DOS's output moved the screen
// cursor, wrapping a line longer than the screen is wide (the report on 40
// columns); ours goes where it went, so that the end places the cursor right.
void report_line_end() {
    report_char('\r');
    report_char('\n');
    if (!console.output_redirected) follow_bios_cursor();
}

// Each turn rotates the next digit, highest first, into the low four bits.
void report_hex4(uint16_t value) {
    for (uint8_t i = 0; i < 4; ++i) {
        value = uint16_t(value << 4 | value >> 12);
        const uint8_t digit = value & 0x0F;
        report_char(uint8_t(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

void report_location(far_address location) {
    report_message(message_location);
    report_hex4(location.segment);
    report_char(':');
    report_hex4(location.offset);
}

// The standard EGA/VGA text palette and a black border.
constexpr uint8_t text_palette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                      0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

void give_back_screen() {
    if (!console.screen_started) return;
    console.screen_started = false;
    if (!console.vga) {
        const uint8_t equipment = far_read_byte(bios_data_segment, bda_equipment);
        if (equipment != console.startup_equipment) {
            far_write_byte(bios_data_segment, bda_equipment, console.startup_equipment);
            bios_set_video_mode(console.text_mode);
            console.cursor_row = 1;
            console.cursor_column = 1;
        }
    }
    if (console.ega_or_vga) bios_set_palette(text_palette);
    const uint8_t column =
        console.cursor_column > console.columns ? console.columns : console.cursor_column;
    bios_set_cursor_position(console.display_page, uint8_t(console.cursor_row - 1),
                             uint8_t(column - 1));
    bios_set_active_page(console.display_page);
    bios_set_cursor_shape(console.startup_cursor_shape);
}

// Our Ctrl-C handler stays for the exit call, which DOS's termination hands
// the found one back from our PSP. With BREAK ON, DOS looks for a break
// there too (FreeDOS takes the BIOS's Ctrl-Break flag for one still
// pending): ours lets the exit go on, the found one would end the program
// with DOS's ^C status instead of ours.
void give_back_vectors() {
    if (!process.vectors_taken) return;
    process.vectors_taken = false;
    interrupts_disable();
    hand_back_vector(critical_slot);
    hand_back_vector(overflow_slot);
    hand_back_vector(divide_slot);
    interrupts_enable();
}

// The restore steps, each doing nothing for what is not (or no longer) taken
// over, so that an error during the end cannot give anything back twice.
void restore(bool with_prompt) {
    if (process.timer_taken) {
        process.timer_taken = false;
        reset_sound_and_timer();
    }
    if (with_prompt) wait_before_return();
    give_back_screen();
    if (keyboard.handler_installed) release_keyboard_handler();
    give_back_vectors();
}

// Last of all: with BREAK ON, DOS looks for Ctrl-C before nearly every call
// from then on and may end the program at once.
void give_back_break_checking() {
    if (!keyboard.break_checking_saved) return;
    keyboard.break_checking_saved = false;
    restore_break_checking();
}

// Every ending runs the restore steps, which give back only what was taken
// over (nothing, for the DOS-version failure), so that the machine is left as
// it was found also after a late arena or heap failure. Only run-time errors
// get the prompt.
[[noreturn]] void finish(uint8_t status, bool with_prompt) {
    restore(with_prompt);
    give_back_break_checking();
    dos_terminate(status);
}

uint8_t exit_status(uint16_t code) { return code <= 0xFF ? uint8_t(code) : 0xFF; }

}  // namespace

LAUNCH_SERVICE void end_program() {
    launch_step step(__builtin_return_address(0));
    ending_state.current_error_code = 0;
    shut_down(0);
}

void report_fatal_error(uint16_t code) {
    if (ending_state.ending) {
        // A failure while ending (a critical error writing the report, say):
        // say nothing more, finish handing back and leave.
        if (ending_state.current_error_code == 0) ending_state.current_error_code = code;
        finish(exit_status(code), false);
    }
    ending_state.current_error_code = code;
    ending_state.ending = true;
    report_line_end();
    const bool start_up_failure = code >= first_start_up_failure;
    report_message(start_up_failure ? code : uint16_t(message_run_time_error_base + code));
    if (!start_up_failure) report_location(current_step.location);
    report_line_end();
    finish(exit_status(code), !start_up_failure);
}

void shut_down(uint8_t status) {
    ending_state.ending = true;
    finish(status, ending_state.current_error_code != 0 &&
                       ending_state.current_error_code < first_start_up_failure);
}

void wait_before_return() {
    if (ending_state.current_error_code == 0 || console.input_redirected ||
        console.output_redirected)
        return;
    report_line_end();
    report_message(message_return_prompt);
    // 200 x 1000 passes; the empty asm keeps the optimiser from dropping
    // them, and the counters stay in registers.
    for (uint16_t outer = 200; outer != 0; --outer)
        for (uint16_t inner = 1000; inner != 0; --inner) asm volatile("");
    dos_flush_and_read_key();
    report_line_end();
}
