// Console text output: the text screen for the whole run, or a redirected
// standard output.
#ifndef CONSOLE_SCREEN_H
#define CONSOLE_SCREEN_H

#include <stdint.h>

#include "console/text.h"

// Rows and columns count from 1.
struct console_state {
    uint8_t columns;  // C: 40 or 80
    uint8_t rows;     // R: 25, 43 or 50; row R is the function-key line
    uint8_t cursor_row;
    uint8_t cursor_column;  // C+1: the line is full
    uint8_t text_attribute;
    bool output_redirected;
    bool output_on_console;  // standard output tested and found the console
    bool input_redirected;
    uint16_t startup_cursor_shape;
    uint8_t display_page;
    bool screen_started;
    uint16_t dos_column;
    // The text mode in use, and whether the first screen use must set it.
    uint8_t text_mode;
    bool replace_mode;
    // What the shut-down needs of the adapter.
    bool vga;
    bool ega_or_vga;
    uint8_t startup_equipment;
};
extern console_state console;

enum text_terminator : uint8_t {
    terminator_none = 1,
    terminator_line_end = 2,
};

// start_console, in its two parts: the screen (mode, rows, cursor; nothing
// on the screen changes) and the redirection test. The start-up runs them
// apart, with its memory handling between them.
void start_console_screen();
void start_console_redirection();

// region -1 (no argument): the whole screen; 0 and 2: the text viewport;
// 1: nothing in a text mode; other values raise run-time error 5.
void clear_screen(int16_t region);
void write_text(text_value text, text_terminator terminator);
void write_line_end();
void show_cursor();
// The console cursor := the BIOS cursor of the display page; take_bios_cursor
// also hides the hardware cursor again.
void follow_bios_cursor();
void take_bios_cursor();

constexpr uint16_t hidden_cursor_shape = 0x2707;

#endif
