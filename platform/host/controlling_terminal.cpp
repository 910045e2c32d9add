#include "platform/host/controlling_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

// Plain data only: the signal handlers read it.
struct terminal_record {
    int fd = -1;
    termios user{};
    termios raw{};
    volatile sig_atomic_t keyboard_taken = 0;
    volatile sig_atomic_t cursor_hidden = 0;
};
terminal_record terminal;

constexpr char show_cursor_sequence[] = "\033[?25h";
constexpr char hide_cursor_sequence[] = "\033[?25l";

// Every key a byte to read: no echo, no lines, no signals, no flow control.
termios keys_only(termios t) {
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
    t.c_iflag &= ~tcflag_t(IXON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void set_settings(const termios& t) {
    // TCSANOW: a flush would throw away the keys the next program is to read.
    while (tcsetattr(terminal.fd, TCSANOW, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

bool open_controlling_terminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (tcgetattr(fd, &terminal.user) != 0) {
        close(fd);
        return false;
    }
    terminal.fd = fd;
    return true;
}

bool terminal_present() { return terminal.fd >= 0; }

int terminal_fd() { return terminal.fd; }

void terminal_take_keyboard() {
    if (!terminal_present()) return;
    terminal.raw = keys_only(terminal.user);
    set_settings(terminal.raw);
    terminal.keyboard_taken = 1;
}

void terminal_hand_back_keyboard() {
    if (!terminal_present()) return;
    set_settings(terminal.user);
    terminal.keyboard_taken = 0;
}

bool terminal_keyboard_taken() { return terminal.keyboard_taken != 0; }

void terminal_quiet_for_answer() {
    if (!terminal_present() || terminal.keyboard_taken) return;
    set_settings(keys_only(terminal.user));
}

void terminal_set_cursor_visible(bool visible) {
    if (!terminal_present()) return;
    if (visible) {
        terminal_write(show_cursor_sequence, sizeof show_cursor_sequence - 1);
        terminal.cursor_hidden = 0;
    } else {
        terminal.cursor_hidden = 1;
        terminal_write(hide_cursor_sequence, sizeof hide_cursor_sequence - 1);
    }
}

void terminal_write(const char* bytes, size_t length) {
    if (!terminal_present()) return;
    while (length > 0) {
        const ssize_t written = write(terminal.fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        length -= size_t(written);
    }
}

terminal_size terminal_window() {
    winsize size{};
    if (terminal_present() && ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0)
        return terminal_size{size.ws_row, size.ws_col};
    return terminal_size{25, 80};
}

void terminal_emergency_restore() {
    if (terminal.fd < 0) return;
    tcsetattr(terminal.fd, TCSANOW, &terminal.user);
    terminal.keyboard_taken = 0;
    if (terminal.cursor_hidden) {
        ssize_t ignored = write(terminal.fd, show_cursor_sequence, sizeof show_cursor_sequence - 1);
        (void)ignored;
        terminal.cursor_hidden = 0;
    }
}

void terminal_suspend() {
    if (terminal.fd < 0) return;
    tcsetattr(terminal.fd, TCSANOW, &terminal.user);
    if (terminal.cursor_hidden) {
        ssize_t ignored = write(terminal.fd, show_cursor_sequence, sizeof show_cursor_sequence - 1);
        (void)ignored;
    }
}

void terminal_resume() {
    if (terminal.fd < 0) return;
    if (terminal.keyboard_taken) tcsetattr(terminal.fd, TCSANOW, &terminal.raw);
    if (terminal.cursor_hidden) {
        ssize_t ignored = write(terminal.fd, hide_cursor_sequence, sizeof hide_cursor_sequence - 1);
        (void)ignored;
    }
}

}  // namespace host
