#include "platform/host/cursor_query.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host/controlling_terminal.h"
#include "platform/host/input_queue.h"

namespace host {

namespace {

constexpr int answer_timeout_ms = 400;
constexpr char question[] = "\033[6n";

long long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The answer is ESC [ row ; column R. Anything else that arrives is a key.
struct answer_parser {
    std::string held;  // bytes that may still turn out to be the answer
    std::string keys;  // bytes that were not
    int row = 0;
    int column = 0;
    bool done = false;

    void take(char c) {
        held.push_back(c);
        int r = 0;
        int col = 0;
        char end = 0;
        int used = 0;
        if (held[0] != '\033') {
            keys += held;
            held.clear();
            return;
        }
        if (held.size() >= 2 && held[1] != '[') {
            keys += held;
            held.clear();
            return;
        }
        if (c == 'R' && sscanf(held.c_str(), "\033[%d;%d%c%n", &r, &col, &end, &used) == 3 &&
            end == 'R' && size_t(used) == held.size()) {
            row = r;
            column = col;
            done = true;
            held.clear();
            return;
        }
        const bool still_possible = (c >= '0' && c <= '9') || c == ';' || held.size() <= 2;
        if (!still_possible || held.size() > 16) {
            keys += held;
            held.clear();
        }
    }
};

}  // namespace

terminal_position query_cursor_position() {
    terminal_position none{false, 0, 0};
    if (!terminal_present()) return none;
    // The answer must not be echoed, nor wait for a line end.
    const bool quieted = !terminal_keyboard_taken();
    if (quieted) terminal_quiet_for_answer();
    // The answer queues behind keys already typed: those are taken out and
    // put back afterwards, or, where that cannot be done, no question is
    // asked, since the keys belong to whoever reads the terminal next.
    std::string typed;
    if (queued_input_bytes() > 0) {
        if (!can_put_back_input()) {
            if (quieted) terminal_hand_back_keyboard();
            return none;
        }
        typed = take_queued_input();
    }
    const int fd = terminal_fd();
    terminal_write(question, sizeof question - 1);
    answer_parser parser;
    const long long deadline = now_ms() + answer_timeout_ms;
    while (!parser.done) {
        const long long left = deadline - now_ms();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        parser.take(c);
    }
    put_back_input(typed + parser.keys + parser.held);
    if (quieted) terminal_hand_back_keyboard();
    if (!parser.done) return none;
    return terminal_position{true, parser.row, parser.column};
}

}  // namespace host
