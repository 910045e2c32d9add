// The controlling terminal: the native build's screen and keyboard, whatever
// standard input and output are.
#ifndef PLATFORM_HOST_CONTROLLING_TERMINAL_H
#define PLATFORM_HOST_CONTROLLING_TERMINAL_H

#include <stddef.h>

namespace host {

// Opens /dev/tty and keeps the user's settings. False when the process has
// no controlling terminal: then there is no screen and no keyboard.
bool open_controlling_terminal();
bool terminal_present();
int terminal_fd();

// The keyboard taken: no echo, no canonical input, no signals from keys, no
// flow control; input translations stay as the user had them, so a byte that
// is left queued is the byte the next program would have read anyway.
void terminal_take_keyboard();
// The user's own settings again, exactly as they were found.
void terminal_hand_back_keyboard();
bool terminal_keyboard_taken();

// The keyboard's settings for a moment, to read a terminal's answer: a key
// typed meanwhile is a byte among the answer's, not a signal or a stop.
void terminal_quiet_for_answer();

// The cursor shown or hidden on the terminal (remembered for the way out).
void terminal_set_cursor_visible(bool visible);

// Writes all of it (retries short writes); failures are ignored, as a
// screen cannot refuse.
void terminal_write(const char* bytes, size_t length);

struct terminal_size {
    int rows;
    int columns;
};
// The window size; 25 by 80 when the terminal does not tell.
terminal_size terminal_window();

// For the signal handlers and the last way out: only async-signal-safe
// calls. Puts back the user's settings and makes the cursor visible.
void terminal_emergency_restore();

// Stopped (SIGTSTP) and continued (SIGCONT): the terminal is the user's
// while the launcher is stopped, and as the launcher had it again after.
// Async-signal-safe.
void terminal_suspend();
void terminal_resume();

}  // namespace host

#endif
