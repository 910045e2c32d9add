#include "platform/host/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/process_tree.h"
#include "platform/host/signals.h"

namespace host {

namespace {

constexpr uint16_t file_not_found = 2;
constexpr uint16_t access_denied = 5;
constexpr uint16_t insufficient_memory = 8;
constexpr uint16_t invalid_format = 11;
// How long descendants that were passed an ending signal are waited for.
constexpr int descendants_wait_ms = 2000;

uint16_t dos_error_for(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return file_not_found;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return insufficient_memory;
    case ENOEXEC: return invalid_format;
    default: return access_denied;
    }
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// SIGTERM, SIGHUP and SIGTSTP (where not ignored from the start) and
// SIGCHLD held for the time of the child, so that they are taken in order
// here rather than ending or stopping the launcher under the child's feet.
sigset_t held_signals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    for (const int number : {SIGTERM, SIGHUP, SIGTSTP})
        if (!signal_ignored(number)) sigaddset(&held, number);
    return held;
}

bool reaped(pid_t child) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    return ended == child || (ended < 0 && errno == ECHILD);
}

// Waits for the child's end. An ending signal meanwhile is passed on to the
// child and all it started; returns that signal (0: none came). A stop
// stops them with the launcher, as Ctrl+Z stops the whole job; continued,
// the launcher takes them up again, also when it alone was continued.
int wait_passing_signals_on(pid_t child, const sigset_t& held) {
    int passed_on = 0;
    const timespec recheck{0, 200 * 1000 * 1000};
    while (!reaped(child)) {
        const int number = sigtimedwait(&held, nullptr, &recheck);
        if (number == SIGTERM || number == SIGHUP) {
            signal_descendants(number);
            passed_on = number;
        } else if (number == SIGTSTP) {
            signal_descendants(SIGTSTP);
            stop_by_signal(SIGTSTP);
            signal_descendants(SIGCONT);
        }
    }
    return passed_on;
}

// After an ending signal: what the child started heard it too, and is given
// a moment to end (orphans are ours to reap, as the subreaper).
void reap_descendants() {
    for (int waited = 0; waited < descendants_wait_ms; waited += 10) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (descendants().empty()) return;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// In the child, between fork and exec (async-signal-safe calls only): the
// signals as a program started from the shell has them, Ctrl+C and a closed
// pipe its own to act on, nothing blocked. The launcher's handlers go before
// the mask opens, so that a signal in the last instants before the exec is
// the child's own, not run by the launcher's code. Not posix_spawn: it
// leaves the C library's internal signals ignored in the new program.
[[noreturn]] void become_child(const char* program, char* const* argv, char* const* envp,
                               int report_fd) {
    struct sigaction by_default;
    memset(&by_default, 0, sizeof by_default);
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction now;
        if (sigaction(number, nullptr, &now) != 0) continue;
        const bool own_default = number == SIGINT || number == SIGQUIT || number == SIGPIPE;
        if (own_default || (now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL))
            sigaction(number, &by_default, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    const int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Starts the child; returns 0 or the errno that kept it from running.
int start_child(pid_t& child, const char* program, char* const* argv, char* const* envp) {
    // Tells the exec's failure; closed by a successful exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    // No handler of ours may run in the child before its exec.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    child = fork();
    if (child == 0) become_child(program, argv, envp, report[1]);
    const int forked = child < 0 ? errno : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(report[1]);
    int error = forked;
    if (!forked) {
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got != sizeof error) error = 0;
        if (error) {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    close(report[0]);
    return error;
}

}  // namespace

uint16_t run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    const sigset_t held = held_signals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    // Whatever the child leaves behind when its shell ends comes to us, so
    // that it can be told and waited for.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t child = 0;
    if (const int refused = start_child(child, program.c_str(), argv.data(), envp.data())) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return dos_error_for(refused);
    }

    // Exit code or signal: either way the child has ended, and that is all
    // EXEC reports.
    if (const int passed_on = wait_passing_signals_on(child, held)) {
        reap_descendants();
        end_by_signal(passed_on);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return 0;
}

}  // namespace host
