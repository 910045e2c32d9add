#include "tests/fuzz/fuzz_run.h"

namespace {

// A wait for input that the scenario left without keys gets a plain key; a
// wait that no number of keys ends is a hang of the program.
struct endless_wait {};

class fuzz_keyboard : public model::scripted_keyboard {
public:
    explicit fuzz_keyboard(uint8_t scan) : scan_(scan) {}
    void deliver_next(model::machine& m) override {
        if (!m.keyboard.scheduled.empty()) return scripted_keyboard::deliver_next(m);
        if (++plain_keys_ > 64) throw endless_wait{};
        m.keyboard.deliver(model::key::tap(scan_));
    }

private:
    uint8_t scan_;
    int plain_keys_ = 0;
};

class fuzz_exec : public model::exec_device {
public:
    fuzz_exec(const scenario& s, run_record& record) : s_(s), record_(record) {}

    uint16_t find(model::machine&, const std::string& path, const std::string&) override {
        return path.find("NOFILE") != std::string::npos ? 2 : s_.exec_error;
    }

    uint16_t run(model::child_context& child) override {
        model::machine& m = child.pc();
        for (const child_action& a : s_.child) {
            switch (a.kind) {
            case child_action::move_cursor:
                child.set_cursor(uint8_t(a.a % 64), uint8_t(a.b % 96), uint8_t(a.c % 8));
                break;
            case child_action::set_mode: {
                static const uint8_t modes[] = {0, 1,    2,    3,    4,    5,   6,
                                                7, 0x0D, 0x0E, 0x10, 0x12, 0x13};
                const uint8_t mode = modes[a.a % sizeof modes];
                if (m.video.mode_exists(mode)) child.set_video_mode(mode);
                break;
            }
            case child_action::set_break:
                child.set_break_checking(a.a & 1);
                record_.child_break_checking = uint8_t(a.a & 1);
                break;
            case child_action::set_equipment: child.set_equipment_byte(a.a); break;
            case child_action::keep_memory:
                child.allocate(a.paragraphs);
                child.keep_memory();
                break;
            case child_action::read_key: child.read_key(); break;
            case child_action::critical_error:
                // As DOS raises it on the child's next write.
                m.dos.inject_critical_error(0x40, m.dos.calls(0x40) + 1, a.error);
                child.print("x");
                break;
            case child_action::print: child.print(a.text); break;
            case child_action::teletype: child.teletype(a.text); break;
            case child_action::exit: child.exit(a.a);
            }
        }
        return 0;
    }

private:
    const scenario& s_;
    run_record& record_;
};

// The configuration as a PC could have it: a mode the adapter has, rows it
// can show, a page the mode has.
void make_consistent(model::machine& m) {
    model::machine_config& c = m.config;
    if (!m.video.mode_exists(c.video_mode)) c.video_mode = c.adapter == model::adapter::mda ? 7 : 3;
    const bool text = c.video_mode <= 3 || c.video_mode == 7;
    const bool tall =
        text && (c.adapter == model::adapter::vga || c.adapter == model::adapter::ega_350);
    if (!tall || (c.rows == 50 && c.adapter != model::adapter::vga)) c.rows = 25;
    c.page = text && c.video_mode != 7 ? uint8_t(c.page % 4) : 0;
}

void fill_environment_end(model::machine& m, uint8_t fill) {
    const uint16_t segment = m.environment_segment();
    if (segment == 0 || fill == 0) return;
    const uint16_t paragraphs = m.memory.word(uint16_t(segment - 1), 3);
    const uint32_t start = model::linear(segment, 0), end = start + uint32_t(paragraphs) * 16;
    uint32_t at = start;
    while (at < end && m.memory.byte(at) != 0)
        at += uint32_t(m.memory.string_at(at, end - at).size() + 1);
    for (; at < end; ++at) m.memory.set_byte(at, fill);
}

}  // namespace

run_record run_scenario(const scenario& s, model::machine& m) {
    run_record record;
    m.config = s.config;
    make_consistent(m);
    m.boot();
    fill_environment_end(m, s.environment_fill);
    record.found = record_as_found(m);
    for (const dos_fault& f : s.faults) {
        switch (f.kind) {
        case dos_fault::error: m.dos.inject_error(f.function, f.nth, f.error_code); break;
        case dos_fault::critical:
            m.dos.inject_critical_error(f.function, f.nth, f.critical_error);
            break;
        case dos_fault::damage: m.dos.damage_arena(f.function, f.nth); break;
        }
    }
    for (const typed_keys& t : s.keys) {
        if (t.trace_prefix.empty()) m.keyboard.type(t.keys);
        else m.keyboard.type_when(t.trace_prefix, t.keys, t.nth);
    }
    fuzz_keyboard keyboard(s.fallback_scan);
    fuzz_exec exec(s, record);
    m.set_keyboard(&keyboard);
    m.set_exec(&exec);
    try {
        record.result = model::run_program(m);
    } catch (const model::fault& f) {
        record.stopped = f.what();
    } catch (const endless_wait&) {
        record.stopped = "a wait for a key that no key ends";
    }
    m.set_keyboard(nullptr);
    m.set_exec(nullptr);
    return record;
}
