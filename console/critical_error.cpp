#include "console/critical_error.h"

#include "console/command.h"
#include "console/launch_step.h"
#include "console/process.h"
#include "platform/pc.h"

namespace {

enum critical_error_code : uint8_t {
    write_protected = 0x00,
    unit_unknown = 0x01,
    not_ready = 0x02,
    media_unknown = 0x07,
    out_of_paper = 0x09,
    write_fault = 0x0A,
};

constexpr uint16_t sharing_violation = 0x20;
constexpr uint16_t lock_violation = 0x21;
constexpr uint16_t character_device = 0x8000;

}  // namespace

run_time_error critical_error_run_time_error(critical_error_report report) {
    if (report.code == write_protected) dos_disk_reset();
    bool sharing = false;
    if (process.dos_major >= 3) {
        const uint16_t extended = dos_extended_error();
        sharing = extended == sharing_violation || extended == lock_violation;
    }
    // AH bit 7 set says "not a disk read/write error"; on a block device
    // that is still the disk (its FAT), on a character device a device error.
    const bool disk = !(report.ah & 0x80) || !(report.device_attribute & character_device);
    if (sharing) return error_permission_denied;
    switch (report.code) {
    case write_protected: return error_permission_denied;
    case unit_unknown: return error_device_unavailable;
    case out_of_paper: return error_out_of_paper;
    case write_fault: return error_device_fault;
    case not_ready: return disk ? error_disk_not_ready : error_device_timeout;
    case media_unknown:
        if (disk) return error_disk_media;
        break;
    default: break;
    }
    return error_device_io;
}

void critical_error_raised(critical_error_report report) {
    const run_time_error error = critical_error_run_time_error(report);
    // Raised inside EXEC: the report finds the console services back in
    // charge, as it does for EXEC's own error codes.
    if (process.handed_over) reclaim_after_child();
    raise_run_time_error(error);
}

void divide_error_raised() { raise_run_time_error(error_division_by_zero); }

void overflow_raised() {
    raise_run_time_error(current_step.in_service ? error_illegal_function_call : error_overflow);
}
