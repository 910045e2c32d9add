// The keyboard controller as the program sees it: port 60h holds the byte
// last delivered, each delivered byte raises IRQ 1 (held while IF is clear or
// the previous IRQ 1 has not had its EOI). Also the scripted keyboard that
// tests fill: event groups delivered at the next wait for input or for the
// timer, or once some timer ticks have passed.
#ifndef PLATFORM_MODEL_KEYBOARD_CONTROLLER_H
#define PLATFORM_MODEL_KEYBOARD_CONTROLLER_H

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/model/devices.h"
#include "platform/model/key_events.h"

namespace model {

class machine;

class keyboard_controller {
public:
    explicit keyboard_controller(machine& m) : m_(m) {}

    uint8_t data = 0;                // port 60h
    std::vector<uint8_t> delivered;  // every byte that reached port 60h

    // Hardware: the bytes arrive now, one IRQ 1 each.
    void deliver(const key_sequence& bytes);
    // Gives waiting bytes their IRQ once IF is set and no IRQ 1 is in service.
    void pump();

    // Scripted typing: one group per wait for input (all its bytes at once).
    void type(key_sequence group) { scheduled.push_back({0, std::move(group)}); }
    // The same once `ticks` timer ticks have passed after the group before
    // it arrived: a wait for input lets them pass, as a wait for the timer does.
    void type_after(int ticks, key_sequence group) {
        scheduled.push_back({ticks, std::move(group)});
    }
    // Each byte a group of its own: typed as a keyboard sends a key, the
    // program running between its bytes.
    void type_bytes(const key_sequence& bytes);
    // The group arrives right when the nth primitive call starting with
    // `trace_prefix` is made (a key typed while the banner is written...).
    void type_when(const std::string& trace_prefix, key_sequence group, int nth = 1);
    struct scheduled_group {
        int ticks;  // still to pass before it arrives
        key_sequence bytes;
    };
    std::deque<scheduled_group> scheduled;

private:
    machine& m_;
    bool pumping_ = false;
};

// The default keyboard device: delivers the scheduled groups.
class scripted_keyboard : public keyboard_device {
public:
    void deliver_next(machine& m) override;
    void let_time_pass(machine& m) override;
    // Ticks a wait for the timer may let pass with nothing more typed, before
    // the model calls it a wait that never ends.
    static constexpr int idle_tick_limit = 1000;
    void flush_pending(machine&) override {}
    void program_handler(machine&, bool on) override { handler_changes.push_back(on); }
    std::vector<bool> handler_changes;

private:
    int idle_ticks_ = 0;
};

}  // namespace model

#endif
