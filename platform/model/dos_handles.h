// DOS file handles 0 to 4 and the devices behind them; the default devices
// record what was written (a disk file, NUL, a printer, a serial port).
#ifndef PLATFORM_MODEL_DOS_HANDLES_H
#define PLATFORM_MODEL_DOS_HANDLES_H

#include <stdint.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/model/devices.h"

namespace model {

enum class device_kind { console, disk_file, nul, printer, serial, invalid };

// Device information words as DOS reports them.
uint16_t device_information(device_kind kind);

class recorded_device : public handle_device {
public:
    explicit recorded_device(device_kind kind) : kind_(kind) {}
    uint16_t information() const override { return device_information(kind_); }
    uint16_t write(machine& m, const uint8_t* bytes, uint16_t count) override;
    device_kind kind() const { return kind_; }

    std::vector<uint8_t> bytes;  // what was written
    bool full = false;           // a full disk: writes take nothing, DOS says no error

private:
    device_kind kind_;
};

class dos_handles {
public:
    static constexpr int count = 5;
    // nullptr: the handle is not open (error 6).
    std::array<handle_device*, count> devices{};
    // The defaults set up at boot from the configuration.
    std::array<std::unique_ptr<recorded_device>, count> defaults;

    handle_device* device(uint16_t handle) const {
        return handle < count ? devices[handle] : nullptr;
    }
};

}  // namespace model

#endif
