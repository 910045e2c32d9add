#include "console/screen.h"

#include "console/ending.h"
#include "console/launch_step.h"
#include "console/transient.h"
#include "platform/pc.h"

console_state console;

namespace {

constexpr uint8_t light_grey_on_black = 0x07;
constexpr uint16_t colour_display_segment = 0xB800;
constexpr uint16_t mono_display_segment = 0xB000;
constexpr uint8_t mono_text_mode = 7;

TRANSIENT bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == mono_text_mode; }

TRANSIENT bool mono_display() {
    return (far_read_byte(bios_data_segment, bda_equipment) & 0x30) == 0x30;
}

// 43 rows need an EGA on a 350-line display (or a VGA); 50 rows a VGA.
TRANSIENT bool ega_with_350_lines(const ega_information& ega) {
    const uint8_t switches = ega.switches & 0x0F;
    return ega.mono || switches == 0x03 || switches == 0x09;
}

void place_hardware_cursor() {
    const uint8_t column =
        console.cursor_column > console.columns ? console.columns : console.cursor_column;
    bios_set_cursor_position(console.display_page, uint8_t(console.cursor_row - 1),
                             uint8_t(column - 1));
}

void first_screen_use() {
    if (console.screen_started) return;
    console.screen_started = true;
    if (console.replace_mode) bios_set_video_mode(console.text_mode);
    bios_set_cursor_shape(hidden_cursor_shape);
}

TRANSIENT void blank_viewport() {
    bios_scroll_up(0, console.text_attribute, 0, 0, uint8_t(console.rows - 2),
                   uint8_t(console.columns - 1));
}

void screen_line_end() {
    console.cursor_column = 1;
    if (console.cursor_row >= console.rows - 1) {
        bios_scroll_up(1, console.text_attribute, 0, 0, uint8_t(console.rows - 2),
                       uint8_t(console.columns - 1));
        console.cursor_row = uint8_t(console.rows - 1);
    } else {
        ++console.cursor_row;
    }
}

TRANSIENT void home() {
    console.cursor_row = 1;
    console.cursor_column = 1;
}

class display_memory {
public:
    TRANSIENT display_memory()
        : segment_(console.text_mode == mono_text_mode ? mono_display_segment
                                                       : colour_display_segment),
          page_start_(uint16_t(console.display_page *
                               far_read_word(bios_data_segment, bda_video_page_size))) {}

    TRANSIENT void store(uint8_t character) const {
        const uint16_t cell =
            uint16_t((console.cursor_row - 1) * console.columns + console.cursor_column - 1);
        far_write_word(segment_, uint16_t(page_start_ + cell * 2),
                       uint16_t(character | console.text_attribute << 8));
    }

private:
    uint16_t segment_;
    uint16_t page_start_;
};

// Bytes that move the cursor instead of being shown.
TRANSIENT bool control_on_screen(uint8_t c) {
    return (c >= 0x07 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

TRANSIENT void screen_control(uint8_t c) {
    switch (c) {
    case 0x08:  // backspace
        if (console.cursor_column > 1) --console.cursor_column;
        break;
    case 0x09: {  // tab to the next column 9, 17, 25 ...
        const uint16_t next = uint16_t(((console.cursor_column - 1) / 8 + 1) * 8 + 1);
        if (next > console.columns) screen_line_end();
        else console.cursor_column = uint8_t(next);
        break;
    }
    case 0x0A:
    case 0x0D: screen_line_end(); break;
    case 0x0B: home(); break;
    case 0x0C:
        blank_viewport();
        home();
        break;
    case 0x1C:
        if (console.cursor_column < console.columns) ++console.cursor_column;
        break;
    case 0x1D:
        if (console.cursor_column > 1) --console.cursor_column;
        break;
    case 0x1E:
        if (console.cursor_row > 1) --console.cursor_row;
        break;
    case 0x1F:
        if (console.cursor_row < console.rows - 1) ++console.cursor_row;
        break;
    default:  // 07h, the bell: nothing to show, nothing moves
        break;
    }
}

TRANSIENT void write_to_screen(text_value text) {
    const display_memory display;
    for (uint16_t i = 0; i < text.length; ++i) {
        const uint8_t c = uint8_t(text.bytes[i]);
        if (control_on_screen(c)) {
            screen_control(c);
            continue;
        }
        if (console.cursor_column > console.columns) screen_line_end();
        display.store(c);
        ++console.cursor_column;
    }
}

void dos_line_end() {
    dos_write_byte(1, '\r');
    dos_write_byte(1, '\n');
    console.dos_column = 1;
}

TRANSIENT void write_to_dos(text_value text) {
    for (uint16_t i = 0; i < text.length; ++i) {
        const uint8_t c = uint8_t(text.bytes[i]);
        if (c == 0) continue;
        if (c == '\r' || c == '\n') {
            dos_line_end();
            continue;
        }
        dos_write_byte(1, c);
        if (!control_on_screen(c)) ++console.dos_column;
    }
}

TRANSIENT bool is_console(uint16_t handle) {
    uint16_t information = 0;
    if (!dos_device_information(handle, &information)) return false;
    return (information & 0x80) && (information & 0x03);
}

}  // namespace

TRANSIENT void start_console_screen() {
    console.text_attribute = light_grey_on_black;
    const video_state video = bios_get_video_state();
    console.columns = video.columns;
    console.display_page = video.page;
    const uint8_t last_row = bios_font_last_row();
    console.rows = last_row ? uint8_t(last_row + 1) : 25;

    const uint8_t display = bios_display_combination();
    console.vga = display == 0x07 || display == 0x08;
    const ega_information ega = bios_ega_information();
    console.ega_or_vga = console.vga || ega.present;
    const bool rows_allowed =
        console.rows == 25 ||
        (console.rows == 43 && (console.vga || (ega.present && ega_with_350_lines(ega)))) ||
        (console.rows == 50 && console.vga);
    console.startup_equipment = far_read_byte(bios_data_segment, bda_equipment);
    console.replace_mode = !(is_text_mode(video.mode) && rows_allowed);
    if (console.replace_mode) {
        console.text_mode = mono_display() ? mono_text_mode : (video.columns <= 40 ? 1 : 3);
        console.rows = 25;
        console.columns = video.columns <= 40 ? 40 : 80;
    } else {
        console.text_mode = video.mode;
    }

    const bios_cursor cursor = bios_get_cursor(console.display_page);
    console.startup_cursor_shape = cursor.shape;
    if (console.replace_mode) {
        home();
    } else {
        console.cursor_row = uint8_t(cursor.row + 1);
        console.cursor_column = uint8_t(cursor.column + 1);
    }
    console.dos_column = 1;
}

TRANSIENT void start_console_redirection() {
    console.output_redirected = !is_console(1);
    console.output_on_console = !console.output_redirected;
    console.input_redirected = !is_console(0);
}

TRANSIENT LAUNCH_SERVICE void clear_screen(int16_t region) {
    launch_step step(__builtin_return_address(0));
    if (region == 1) return;
    if (region != -1 && region != 0 && region != 2)
        raise_run_time_error(error_illegal_function_call);
    first_screen_use();
    blank_viewport();
    if (region == -1) {
        bios_set_cursor_position(console.display_page, uint8_t(console.rows - 1), 0);
        bios_write_char_attribute(console.display_page, ' ', console.text_attribute,
                                  console.columns);
    }
    home();
    place_hardware_cursor();
}

TRANSIENT LAUNCH_SERVICE void write_text(text_value text, text_terminator terminator) {
    launch_step step(__builtin_return_address(0));
    const uint16_t column = console.output_redirected ? console.dos_column : console.cursor_column;
    const bool breaks_line = column > 1 && text.length > console.columns - column + 1;
    if (console.output_redirected) {
        if (breaks_line) dos_line_end();
        write_to_dos(text);
        if (terminator == terminator_line_end) dos_line_end();
        return;
    }
    first_screen_use();
    if (breaks_line) screen_line_end();
    write_to_screen(text);
    if (terminator == terminator_line_end) screen_line_end();
    place_hardware_cursor();
}

void write_line_end() {
    if (console.output_redirected) {
        dos_line_end();
        return;
    }
    first_screen_use();
    screen_line_end();
    place_hardware_cursor();
}

// The child gets the cursor as it was found when that was a visible one:
// should DOS end the program before the child starts (^C with BREAK ON),
// the cursor is then as found too. A hidden one found gives the normal shape.
TRANSIENT void show_cursor() {
    place_hardware_cursor();
    constexpr uint16_t invisible = 0x2000;
    const bool mono_25 = console.text_mode == mono_text_mode && console.rows == 25;
    const uint16_t normal = mono_25 ? 0x0C0C : 0x0707;
    bios_set_cursor_shape(console.startup_cursor_shape & invisible ? normal
                                                                   : console.startup_cursor_shape);
}

void follow_bios_cursor() {
    const bios_cursor cursor = bios_get_cursor(console.display_page);
    console.cursor_row = uint8_t(cursor.row + 1);
    console.cursor_column = uint8_t(cursor.column + 1);
}

void take_bios_cursor() {
    follow_bios_cursor();
    bios_set_cursor_shape(hidden_cursor_shape);
}
