// The registry of host code at far addresses, and interrupts as the
// processor raises them: through the vector table, with IF cleared.
#include "platform/model/interrupts.h"

#include "platform/model/machine.h"

namespace model {

void interrupt_registry::install(far_address at, std::string name, interrupt_handler handler) {
    handlers_[linear_address(at)] = entry{std::move(name), std::move(handler)};
}

bool interrupt_registry::has(far_address at) const {
    return handlers_.count(linear_address(at)) != 0;
}

const std::string& interrupt_registry::name(far_address at) const {
    static const std::string nothing;
    const auto it = handlers_.find(linear_address(at));
    return it == handlers_.end() ? nothing : it->second.name;
}

void interrupt_registry::call(machine& m, far_address at, registers& r, const char* why) const {
    const auto it = handlers_.find(linear_address(at));
    if (it == handlers_.end())
        throw fault(std::string(why) + " jumps to " + hex_far(at.segment, at.offset) +
                    ", where there is no code");
    // Copy: the handler may install handlers itself.
    const interrupt_handler handler = it->second.handler;
    handler(m, r);
}

namespace {

// The flags the processor pushes and iret pops: IF comes back as it was.
class saved_interrupt_flag {
public:
    explicit saved_interrupt_flag(machine& m) : m_(m), was_(m.pic.interrupts_enabled) {}
    ~saved_interrupt_flag() { m_.pic.interrupts_enabled = was_; }
    saved_interrupt_flag(const saved_interrupt_flag&) = delete;
    saved_interrupt_flag& operator=(const saved_interrupt_flag&) = delete;

private:
    machine& m_;
    bool was_;
};

}  // namespace

void machine::raise(uint8_t n, registers& r) {
    const far_address handler = vector(n);
    const std::string why = "int " + hex2(n);
    {
        const saved_interrupt_flag flag(*this);
        pic.caller_interrupts_enabled = pic.interrupts_enabled;
        pic.interrupts_enabled = false;
        registry.call(*this, handler, r, why.c_str());
    }
    // Back with IF set: what waited for it comes in now.
    if (pic.interrupts_enabled) keyboard.pump();
}

void machine::call_as_interrupt(far_address at, registers& r, const char* why) {
    const saved_interrupt_flag flag(*this);
    registry.call(*this, at, r, why);
}

void machine::timer_tick() {
    registers r;
    pic.irq0_in_service = true;
    raise(0x08, r);
    pic.irq0_in_service = false;
}

void keyboard_device::let_time_pass(machine& m) { m.timer_tick(); }

void machine::set_interrupt_flag(bool on) {
    pic.interrupts_enabled = on;
    if (on) keyboard.pump();
}

}  // namespace model
