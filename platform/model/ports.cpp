// I/O ports: keyboard data 60h, system control 61h (speaker, keyboard
// acknowledge), the interrupt controller 20h, the timer 40h/43h.
#include "platform/model/machine.h"

namespace model {

namespace {
constexpr uint8_t non_specific_eoi = 0x20;
}

void machine::write_port(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x20:
        if (value == non_specific_eoi && pic.irq0_in_service) {
            pic.irq0_in_service = false;
        } else if (value == non_specific_eoi) {
            ++pic.eoi_count;
            pic.irq1_in_service = false;
            keyboard.pump();
        }
        break;
    case 0x21:  // interrupt mask: not modelled, nothing masks IRQ 1
        break;
    case 0x40: timer_writes.push_back(value); break;
    case 0x43: timer_mode_writes.push_back(value); break;
    case 0x61:
        port61 = value;
        port61_writes.push_back(value);
        break;
    default:
        throw fault("write of " + hex2(value) + " to port " + hex2(port) +
                    ", which the model does not have");
    }
}

uint8_t machine::read_port(uint16_t port) {
    switch (port) {
    case 0x60: return keyboard.data;
    case 0x61: return port61;
    case 0x21: return 0x00;
    default: throw fault("read of port " + hex2(port) + ", which the model does not have");
    }
}

}  // namespace model
