// What stands behind DOS handles 0 and 1: the process's real standard input
// and output, seen as DOS sees a device or a redirected handle.
#ifndef PLATFORM_HOST_HOST_HANDLES_H
#define PLATFORM_HOST_HOST_HANDLES_H

#include <stdint.h>

#include "platform/model/devices.h"
#include "platform/model/dos_handles.h"

namespace host {

// The controlling terminal is the console; /dev/null is NUL; any other
// character device (a terminal that is not ours) a device that is not the
// console; a file, a pipe or a socket a disk file; a closed descriptor an
// invalid handle.
model::device_kind kind_of_descriptor(int fd);

// Writes go to the descriptor itself, byte for byte as DOS passes them;
// a failed write is lost and not reported, as DOS reports none.
class descriptor_device : public model::handle_device {
public:
    descriptor_device(int fd, model::device_kind kind) : fd_(fd), kind_(kind) {}
    uint16_t information() const override { return model::device_information(kind_); }
    uint16_t write(model::machine& m, const uint8_t* bytes, uint16_t count) override;

private:
    int fd_;
    model::device_kind kind_;
};

}  // namespace host

#endif
