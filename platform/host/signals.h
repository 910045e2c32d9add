// Signals: the terminal is the user's again on every way out.
#ifndef PLATFORM_HOST_SIGNALS_H
#define PLATFORM_HOST_SIGNALS_H

namespace host {

// SIGTERM and SIGHUP end the launcher, after the terminal has been put back
// (while a child runs, they are passed on to it first: see child_process.h);
// so do SIGINT and SIGQUIT until the keyboard is first taken. A write to a
// closed pipe is a lost write, as on DOS, not an ending. Stopped (SIGTSTP),
// the launcher leaves the terminal to the user until it is continued.
void install_signal_handlers();
// From the first take-over of the keyboard to the end, SIGINT and SIGQUIT are
// swallowed: Ctrl+C is a key to the launcher, and during a child it is the
// child's alone.
void swallow_interrupt_signals();

// The terminal put back, then the end by that signal's default action.
// Async-signal-safe.
[[noreturn]] void end_by_signal(int number);
// The terminal the user's, then the stop by that signal's default action;
// once continued, the terminal as the launcher had it. Async-signal-safe.
void stop_by_signal(int number);
// Whether the launcher was started with the signal ignored.
bool signal_ignored(int number);

}  // namespace host

#endif
