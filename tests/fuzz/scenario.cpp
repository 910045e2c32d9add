#include "tests/fuzz/scenario.h"

namespace {

using model::device_kind;

constexpr size_t largest_environment = 0x7F00;  // what DOS lets an environment grow to, about

void decode_machine(fuzz_input& in, model::machine_config& c) {
    c.dos_major = in.one_of({1, 2, 2, 3, 3, 4, 5, 6, 7});
    c.dos_minor = uint8_t(in.below(100));
    c.adapter = model::adapter(in.below(5));
    if (in.flag()) c.font_information = in.flag();
    c.video_mode = in.one_of({3, 3, 7, 0, 1, 2, 4, 5, 6, 0x0D, 0x0E, 0x10, 0x12, 0x13});
    c.rows = in.one_of({25, 25, 43, 50});
    c.page = in.byte();
    c.cursor_row = uint8_t(in.below(64));
    c.cursor_column = uint8_t(in.below(96));
    if (in.flag()) c.cursor_shape = in.word();
    if (in.flag()) c.equipment = in.byte();
    c.keyboard_flags = in.byte();
    c.handle0 = in.one_of({device_kind::console, device_kind::console, device_kind::disk_file,
                           device_kind::nul, device_kind::invalid});
    c.handle1 = in.one_of({device_kind::console, device_kind::console, device_kind::disk_file,
                           device_kind::nul, device_kind::printer, device_kind::invalid});
    c.handle1_full = in.flag();
    c.break_checking = in.flag();
    c.network = in.flag();
    c.current_drive = in.one_of({'C', 'C', 'A'});
    c.extended_error = in.one_of({0, 0, 0x15, 0x20});
    c.memory_top = in.one_of({0xA000, 0xA000, 0x9FC0, 0x8000, 0x4000, 0x2000});
    if (in.flag()) c.free_after_program = uint16_t(in.word() % 0x1000);
    c.child_paragraphs = in.one_of({0x0400, 0x0010, 0x1000, 0x8000});
}

// Any bytes, any length the PSP holds: count, text, CR or NUL or nothing, then
// whatever was left in the rest.
void decode_tail(fuzz_input& in, std::array<uint8_t, 128>& tail) {
    const size_t length = in.below(128);
    const bool printable = in.flag();
    for (size_t i = 1; i <= length; ++i) {
        const uint8_t b = in.byte();
        tail[i] = printable ? uint8_t(0x20 + b % 0x5F) : b;
    }
    tail[0] = in.flag() ? uint8_t(length) : in.byte();
    const uint8_t terminator = in.one_of({0x0D, 0x0D, 0x00, 0xFF});
    const uint8_t fill = in.byte();
    for (size_t i = length + 1; i < tail.size(); ++i)
        tail[i] = i == length + 1 && terminator != 0xFF ? terminator : fill;
}

std::string decode_entry(fuzz_input& in) {
    static const std::string comspecs[] = {"COMSPEC=C:\\COMMAND.COM",
                                           "COMSPEC=\\COMMAND.COM",
                                           "COMSPEC=",
                                           "COMSPEC=A:\\COMMAND.COM",
                                           "COMSPEC=C:\\DOS\\COMMAND.COM",
                                           "COMSPEC=c:\\command.com",
                                           "comspec=C:\\COMMAND.COM",
                                           "COMSPEC",
                                           "COMSPEC =C:\\COMMAND.COM",
                                           "COMSPEC=C:\\NOFILE.COM",
                                           "COMSPEC=C:\\" + std::string(120, 'D') + ".COM"};
    switch (in.below(4)) {
    case 0: return in.one_of(comspecs);
    case 1: {
        std::string s = in.text(60);
        for (char& c : s)
            if (c == 0) c = '=';
        return s;
    }
    case 2: return "PATH=C:\\DOS";
    default: return "LONG=" + std::string(in.word() % largest_environment, 'L');
    }
}

void decode_environment(fuzz_input& in, scenario& s) {
    switch (in.below(4)) {
    case 0: s.config.environment.reset(); return;
    case 1: s.config.environment = std::vector<std::string>{}; break;
    default: {
        std::vector<std::string> entries;
        size_t total = 0;
        for (unsigned n = in.below(6); n > 0; --n) {
            std::string e = decode_entry(in);
            if (total + e.size() + 1 > largest_environment) break;
            total += e.size() + 1;
            entries.push_back(e);
        }
        s.config.environment = entries;
    }
    }
    if (in.flag()) s.environment_fill = uint8_t(in.byte() | 1);
}

model::critical_error decode_critical_error(fuzz_input& in) {
    model::critical_error e;
    e.ah = in.byte();
    e.code = uint8_t(in.below(13));
    e.device_attribute = in.flag() ? 0x8000 : 0x0000;
    e.extended_error =
        in.flag() ? uint16_t(0x13 + e.code) : in.one_of({0x13, 0x15, 0x1F, 0x20, 0x21});
    return e;
}

dos_fault decode_fault(fuzz_input& in) {
    dos_fault f{};
    f.kind = dos_fault::kind_t(in.below(3));
    switch (f.kind) {
    case dos_fault::error:
        f.function = in.one_of({0x48, 0x49, 0x4A, 0x4B});
        f.error_code =
            f.function == 0x4B ? in.one_of({2, 3, 5, 8, 0x0A, 0x0B}) : in.one_of({7, 8, 9});
        break;
    case dos_fault::critical:
        f.function = in.one_of({0x06, 0x06, 0x0C, 0x40, 0x40, 0x44, 0x4B});
        f.critical_error = decode_critical_error(in);
        break;
    case dos_fault::damage: f.function = in.one_of({0x48, 0x49, 0x4A}); break;
    }
    f.nth = int(in.below(f.function == 0x06 || f.function == 0x40 ? 128 : 6)) + 1;
    return f;
}

model::key_sequence decode_keys(fuzz_input& in) {
    namespace key = model::key;
    const uint8_t scan = uint8_t(1 + in.below(0x58));
    switch (in.below(14)) {
    case 0: return key::ctrl_c();
    case 1: return key::ctrl_break();
    case 2: return key::ctrl_num_lock();
    case 3: return key::ctrl_alt_break();
    case 4: return key::pause();
    case 5: return key::extended(scan);
    case 6: return key::with_ctrl(key::tap(scan));
    case 7: return key::with_alt(key::tap(scan));
    case 8: return key::with_shift(key::tap(scan));
    case 9: return key::press(scan);
    case 10: return key::release(scan);
    case 11: return key::repeat(scan, int(1 + in.below(20)));
    case 12: {
        const std::string raw = in.text(6);
        return model::key_sequence(raw.begin(), raw.end());
    }
    default: return key::tap(scan);
    }
}

typed_keys decode_typed(fuzz_input& in) {
    static const char* const points[] = {"",
                                         "key_wait_poll",
                                         "dos_write_byte",
                                         "far_write_word",
                                         "bios_write_char_attribute",
                                         "dos_set_vector",
                                         "dos_exec",
                                         "child",
                                         "dos_direct_console_output",
                                         "dos_flush_and_read_key",
                                         "dos_resize_block",
                                         "dos_set_break_checking",
                                         "bios_set_cursor",
                                         "port_write",
                                         "dos_terminate",
                                         "dos_get_break_checking",
                                         "dos_allocate",
                                         "int 24"};
    typed_keys t;
    t.trace_prefix = in.one_of(points);
    t.nth = int(in.below(8)) + 1;
    t.keys = decode_keys(in);
    return t;
}

child_action decode_action(fuzz_input& in) {
    child_action a{};
    a.kind = child_action::kind_t(in.below(10));
    a.a = in.byte();
    a.b = in.byte();
    a.c = in.byte();
    if (a.kind == child_action::keep_memory) a.paragraphs = uint16_t(in.word() % 0x0800);
    if (a.kind == child_action::critical_error) a.error = decode_critical_error(in);
    if (a.kind == child_action::print || a.kind == child_action::teletype) a.text = in.text(40);
    return a;
}

}  // namespace

scenario decode_scenario(fuzz_input& in) {
    scenario s;
    decode_machine(in, s.config);
    decode_tail(in, s.config.tail);
    decode_environment(in, s);
    s.exec_error = in.one_of({0, 0, 0, 2, 3, 5});
    for (unsigned n = in.below(5); n > 0; --n) s.faults.push_back(decode_fault(in));
    for (unsigned n = in.below(6); n > 0; --n) s.keys.push_back(decode_typed(in));
    s.fallback_scan = in.one_of({model::scan::enter, model::scan::a, model::scan::x,
                                 model::scan::space, model::scan::escape});
    for (unsigned n = in.below(6); n > 0; --n) s.child.push_back(decode_action(in));
    // Last, so that the inputs from before it still mean what they meant: the
    // image's transient part, given to the child with the memory behind it.
    if (in.flag())
        s.config.resident_paragraphs = uint16_t(s.config.program_paragraphs - in.below(0xC0));
    return s;
}

std::string expected_arguments(const std::array<uint8_t, 128>& tail) {
    size_t at = 1;
    while (at < tail.size() && tail[at] == ' ') ++at;
    std::string text;
    for (; at < tail.size() && tail[at] != '\r' && tail[at] != 0; ++at)
        text.push_back(tail[at] >= 'a' && tail[at] <= 'z' ? char(tail[at] - 0x20) : char(tail[at]));
    return text;
}
