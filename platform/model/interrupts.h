// Interrupts: the registry that maps far addresses to host code (the BIOS,
// DOS, the program's entry stubs), the processor's interrupt flag, and the
// interrupt controller (EOIs, IRQ 1 in service, bytes waiting for IF).
#ifndef PLATFORM_MODEL_INTERRUPTS_H
#define PLATFORM_MODEL_INTERRUPTS_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/layouts.h"

namespace model {

class machine;

// The registers an interrupt service reads and sets.
struct registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool carry = false;

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | v << 8); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | v << 8); }
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | v << 8); }
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

using interrupt_handler = std::function<void(machine&, registers&)>;

class interrupt_registry {
public:
    void install(far_address at, std::string name, interrupt_handler handler);
    bool has(far_address at) const;
    const std::string& name(far_address at) const;  // "" when nothing is there
    // Calls the code at `at`; unregistered code is a fault.
    void call(machine& m, far_address at, registers& r, const char* why) const;
    void clear() { handlers_.clear(); }

private:
    struct entry {
        std::string name;
        interrupt_handler handler;
    };
    std::map<uint32_t, entry> handlers_;
};

class interrupt_controller {
public:
    bool interrupts_enabled = true;  // the processor's IF
    int eoi_count = 0;               // non-specific EOIs written to port 20h
    bool irq1_in_service = false;
    bool irq0_in_service = false;  // a timer tick's handler runs: the next EOI is its
    // IF as it was before the interrupt now being entered: the BIOS and DOS
    // services enable interrupts again when their caller had them on.
    bool caller_interrupts_enabled = true;
    // Vectors may only be set with IF clear (DOS 25h faults otherwise): an
    // interrupt between DOS's two word writes would jump to half a vector.
    // On in every machine, so every test and fuzz run is held to it.
    bool require_cli_for_vectors = true;

    std::deque<uint8_t> waiting_keys;  // scan bytes waiting for IF / EOI
};

}  // namespace model

#endif
