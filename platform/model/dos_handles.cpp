#include "platform/model/dos_handles.h"

namespace model {

uint16_t device_information(device_kind kind) {
    switch (kind) {
    case device_kind::console: return 0x80D3;    // character device, stdin, stdout, fast output
    case device_kind::disk_file: return 0x0002;  // a file on drive C:, not yet written
    case device_kind::nul: return 0x8084;        // character device, NUL
    case device_kind::printer: return 0x80A0;    // character device, raw
    case device_kind::serial: return 0x80C0;     // character device, no EOF
    case device_kind::invalid: return 0;
    }
    return 0;
}

uint16_t recorded_device::write(machine&, const uint8_t* data, uint16_t count) {
    if (full) return 0;
    // NUL swallows the bytes; they are kept here all the same, for the tests.
    bytes.insert(bytes.end(), data, data + count);
    return count;
}

}  // namespace model
