#include "platform/host/signals.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/controlling_terminal.h"

namespace host {

namespace {

volatile sig_atomic_t interrupts_swallowed = 0;

void handle(int number, void (*handler)(int));

// The signal's own default action, now; returns where that action lets the
// process go on (a stop, once continued), with the signal blocked again.
void act_by_default(int number) {
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void on_stop(int number) {
    const int saved_errno = errno;
    stop_by_signal(number);
    errno = saved_errno;
}

// Also after a stop we could not see (SIGSTOP): the shell may have set the
// terminal its own way meanwhile.
void on_continue(int) {
    const int saved_errno = errno;
    terminal_resume();
    errno = saved_errno;
}

void on_signal(int number) {
    if ((number == SIGINT || number == SIGQUIT) && interrupts_swallowed) return;
    end_by_signal(number);
}

void handle(int number, void (*handler)(int)) {
    // A signal the launcher was started with ignored (nohup, a background
    // job) stays ignored.
    if (signal_ignored(number)) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGQUIT);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

void end_by_signal(int number) {
    terminal_emergency_restore();
    // End as the signal would have ended us, so the caller sees which one.
    act_by_default(number);
    _exit(128 + number);  // not reached: the signal's default is to end
}

void stop_by_signal(int number) {
    terminal_suspend();
    // Stop as the signal would have stopped us; carry on here once continued.
    act_by_default(number);
    handle(number, on_stop);
    terminal_resume();
}

bool signal_ignored(int number) {
    struct sigaction found;
    return sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

void install_signal_handlers() {
    handle(SIGTERM, on_signal);
    handle(SIGHUP, on_signal);
    handle(SIGINT, on_signal);
    handle(SIGQUIT, on_signal);
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_continue);
    signal(SIGPIPE, SIG_IGN);
}

void swallow_interrupt_signals() { interrupts_swallowed = 1; }

}  // namespace host
