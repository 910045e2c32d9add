// Asking the terminal where its cursor is (ESC[6n).
#ifndef PLATFORM_HOST_CURSOR_QUERY_H
#define PLATFORM_HOST_CURSOR_QUERY_H

namespace host {

struct terminal_position {
    bool known;  // false: the terminal did not answer in time
    int row;     // counted from 1
    int column;  // counted from 1
};

// Asks and waits for the answer a short while, with echo off for that
// moment when the keyboard is not taken. Keys typed are not lost: those
// queued before the question and those that come in with the answer are put
// back into the input queue in their order; where the system does not allow
// that, no question is asked while keys are queued.
terminal_position query_cursor_position();

}  // namespace host

#endif
