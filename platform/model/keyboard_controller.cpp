#include "platform/model/keyboard_controller.h"

#include "platform/model/machine.h"

namespace model {

void keyboard_controller::deliver(const key_sequence& bytes) {
    for (uint8_t b : bytes) m_.pic.waiting_keys.push_back(b);
    pump();
}

void keyboard_controller::pump() {
    if (pumping_) return;  // the handler of the byte before is still running
    pumping_ = true;
    struct done {
        bool& flag;
        ~done() { flag = false; }
    } reset{pumping_};
    while (!m_.pic.waiting_keys.empty() && m_.pic.interrupts_enabled && !m_.pic.irq1_in_service) {
        data = m_.pic.waiting_keys.front();
        m_.pic.waiting_keys.pop_front();
        delivered.push_back(data);
        m_.trace.add("irq1 " + hex2(data), m_.pic.interrupts_enabled);
        m_.pic.irq1_in_service = true;
        registers r;
        m_.raise(0x09, r);
        if (m_.pic.irq1_in_service)
            throw fault("the keyboard interrupt for " + hex2(data) +
                        " returned without an EOI to port 20h: the keyboard would be dead");
    }
}

void keyboard_controller::type_when(const std::string& trace_prefix, key_sequence group, int nth) {
    m_.when(
        trace_prefix, [this, group] { deliver(group); }, nth);
}

void keyboard_controller::type_bytes(const key_sequence& bytes) {
    for (uint8_t b : bytes) type({b});
}

void scripted_keyboard::deliver_next(machine& m) {
    if (m.keyboard.scheduled.empty())
        throw fault("input is awaited but the test typed nothing more (last call: " +
                    (m.trace.size() ? m.trace[m.trace.size() - 1].text : std::string("none")) +
                    ")");
    for (; m.keyboard.scheduled.front().ticks > 0; --m.keyboard.scheduled.front().ticks)
        m.timer_tick();
    const key_sequence group = std::move(m.keyboard.scheduled.front().bytes);
    m.keyboard.scheduled.pop_front();
    idle_ticks_ = 0;
    m.keyboard.deliver(group);
}

void scripted_keyboard::let_time_pass(machine& m) {
    if (!m.keyboard.scheduled.empty() && m.keyboard.scheduled.front().ticks == 0)
        return deliver_next(m);
    m.timer_tick();
    if (!m.keyboard.scheduled.empty()) {
        --m.keyboard.scheduled.front().ticks;
    } else if (++idle_ticks_ > idle_tick_limit) {
        throw fault(
            "the program waits for the timer on and on, with nothing more typed (last call: " +
            (m.trace.size() ? m.trace[m.trace.size() - 1].text : std::string("none")) + ")");
    }
}

}  // namespace model
