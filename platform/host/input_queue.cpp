#include "platform/host/input_queue.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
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
            if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
                queued_input_bytes() == 0)
                return input_wait_result::terminal_gone;
        } else {
            const timespec pause{0, recheck_interval_ns};
            nanosleep(&pause, nullptr);
        }
    }
}

bool can_put_back_input() {
    if (!terminal_present()) return false;
    FILE* setting = fopen("/proc/sys/dev/tty/legacy_tiocsti", "r");
    if (!setting) return true;  // a system older than the switch: always allowed
    int allowed = 1;
    if (fscanf(setting, "%d", &allowed) != 1) allowed = 1;
    fclose(setting);
    if (allowed) return true;
    // CAP_SYS_ADMIN (bit 21) in the effective set still allows it.
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    unsigned long long capabilities = 0;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "CapEff: %llx", &capabilities) == 1) break;
    fclose(status);
    return (capabilities >> 21) & 1;
}

std::string take_queued_input() {
    std::string bytes;
    int count = queued_input_bytes();
    while (count-- > 0) {
        char c;
        if (read(terminal_fd(), &c, 1) != 1) break;
        bytes.push_back(c);
    }
    return bytes;
}

void put_back_input(const std::string& bytes) {
    if (!terminal_present()) return;
    for (char c : bytes)
        if (ioctl(terminal_fd(), TIOCSTI, &c) != 0) return;
}

}  // namespace host
