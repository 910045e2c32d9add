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

// The error each critical-error code stands for, as raised on a disk.
constexpr run_time_error error_of_code[] = {
    error_permission_denied,   // 00h write_protected
    error_device_unavailable,  // 01h unit_unknown
    error_disk_not_ready,      // 02h not_ready
    error_device_io,           // 03h
    error_device_io,           // 04h
    error_device_io,           // 05h
    error_device_io,           // 06h
    error_disk_media,          // 07h media_unknown
    error_device_io,           // 08h
    error_out_of_paper,        // 09h out_of_paper
    error_device_fault,        // 0Ah write_fault
};

// The error the code stands for where no sharing or lock violation is behind
// it. AH bit 7 set says "not a disk read/write error"; on a block device that
// is still the disk (its FAT), on a character device a device error.
run_time_error error_of(critical_error_report report) {
    const bool disk = !(report.ah & 0x80) || !(report.device_attribute & character_device);
    if (!disk && report.code == not_ready) return error_device_timeout;
    if (report.code >= sizeof error_of_code || (!disk && report.code == media_unknown))
        return error_device_io;
    return run_time_error(error_of_code[report.code]);
}

}  // namespace

// The error is decided before the DOS calls, so that only it has to outlast
// them.
run_time_error critical_error_run_time_error(critical_error_report report) {
    run_time_error error = error_of(report);
    if (report.code == write_protected) dos_disk_reset();
    if (process.dos_major >= 3) {
        const uint16_t extended = dos_extended_error();
        if (extended == sharing_violation || extended == lock_violation)
            error = error_permission_denied;
    }
    return error;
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
