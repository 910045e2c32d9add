#include "platform/host/input_queue.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/controlling_terminal.h"

namespace host {

namespace {

// How often a queue that already holds bytes is looked at.
constexpr long recheck_interval_ns = 20 * 1000 * 1000;

}  // namespace

int queued_input_bytes() {
    if (!terminal_present()) return 0;
    int count = 0;
    if (ioctl(terminal_fd(), FIONREAD, &count) != 0) return 0;
    return count;
}

input_wait_result wait_for_more_input_than(int count) {
    if (!terminal_present()) return input_wait_result::terminal_gone;
    for (;;) {
        const int queued = queued_input_bytes();
        if (queued > count) return input_wait_result::more_bytes;
        if (queued == 0) {
            pollfd p{terminal_fd(), POLLIN, 0};
            const int ready = poll(&p, 1, -1);
            if (ready < 0 && errno != EINTR) return input_wait_result::terminal_gone;
            // A hung-up terminal stays "ready" with nothing to read.
            if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && queued_input_bytes() == 0)
                return input_wait_result::terminal_gone;
        } else {
            const timespec pause{0, recheck_interval_ns};
            nanosleep(&pause, nullptr);
        }
    }
}

bool flush_and_read_byte() {
    if (!terminal_present()) return false;
    tcflush(terminal_fd(), TCIFLUSH);
    for (;;) {
        char c;
        const ssize_t got = read(terminal_fd(), &c, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

void put_back_input(const std::string& bytes) {
    if (!terminal_present()) return;
    for (char c : bytes)
        if (ioctl(terminal_fd(), TIOCSTI, &c) != 0) return;
}

}  // namespace host
