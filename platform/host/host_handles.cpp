#include "platform/host/host_handles.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/controlling_terminal.h"

namespace host {

model::device_kind kind_of_descriptor(int fd) {
    struct stat about;
    if (fstat(fd, &about) != 0) return model::device_kind::invalid;
    if (!S_ISCHR(about.st_mode)) return model::device_kind::disk_file;
    if (about.st_rdev == makedev(1, 3)) return model::device_kind::nul;
    // Our controlling terminal, and not just some terminal: /dev/tty itself
    // is a device of its own, so ask the terminal whose session it serves.
    if (terminal_present() && isatty(fd) && tcgetsid(fd) == getsid(0))
        return model::device_kind::console;
    return model::device_kind::serial;
}

uint16_t descriptor_device::write(model::machine&, const uint8_t* bytes, uint16_t count) {
    uint16_t done = 0;
    while (done < count) {
        const ssize_t written = ::write(fd_, bytes + done, count - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done = uint16_t(done + written);
    }
    return done;
}

}  // namespace host
