// DOS's int 21h: the functions a DOS 2-6 program of this kind calls, with the
// checks DOS makes on the way in (Ctrl-C) and the faults a test injects.
#include "platform/model/dos_kernel.h"

#include "platform/model/dos_layout.h"
#include "platform/model/dos_parse.h"
#include "platform/model/machine.h"
#include "platform/model/process_end.h"

namespace model {

namespace {

constexpr uint16_t invalid_function = 1, invalid_handle = 6, fail_on_int24 = 0x53;

enum injection_kind { inject_dos_error, inject_critical, inject_damage };

}  // namespace

void dos_kernel::inject_error(uint8_t function, int nth, uint16_t error) {
    injections_[function].push_back(injection{nth, inject_dos_error, error, {}});
}

void dos_kernel::inject_critical_error(uint8_t function, int nth, critical_error error) {
    injections_[function].push_back(injection{nth, inject_critical, 0, error});
}

void dos_kernel::damage_arena(uint8_t function, int nth) {
    injections_[function].push_back(injection{nth, inject_damage, 0, {}});
}

int dos_kernel::calls(uint8_t function) const {
    const auto it = calls_.find(function);
    return it == calls_.end() ? 0 : it->second;
}

void dos_kernel::interrupt20(registers&) { terminate(0, int(ending::dos1_return)); }

// DOS looks for Ctrl-C on the console before console functions, and before
// nearly every function when BREAK is on: its flag set by int 1Bh, or a
// break key first in the type-ahead (Ctrl+C 2E03h, Alt+keypad 3 0003h,
// Ctrl+2 0300h). Found, it is taken out, echoed as ^C, and int 23h decides.
bool dos_kernel::ctrl_c_check(uint8_t function) {
    const bool console_function =
        (function >= 0x01 && function <= 0x05) || (function >= 0x08 && function <= 0x0B);
    const bool exempt = function == 0x06 || function == 0x07 || function == 0x0C ||
                        function == 0x33 || function == 0x50 || function == 0x51 ||
                        function == 0x59 || function == 0x62 || function == 0x64;
    const handle_device* out = m_.handles.device(1);
    const bool console_output =
        m_.config.console_output_checks_ctrl_c && function == 0x06 && out && out->is_console();
    if (!console_function && !console_output && (exempt || !break_checking)) return false;
    bool found = break_seen;
    const std::vector<uint16_t> typed = m_.bios_kbd.buffer();
    if (!found && !typed.empty() && ((typed.front() & 0xFF) == 0x03 || typed.front() == 0x0300)) {
        m_.bios_kbd.read_key();
        found = true;
    }
    if (!found) return false;
    break_seen = false;
    for (char c : std::string("^C\r\n")) m_.video.teletype(uint8_t(c));
    m_.trace.add("int 23", m_.pic.interrupts_enabled);
    registers r;
    m_.raise(0x23, r);
    return true;
}

bool dos_kernel::raise_critical(const critical_error& e, registers&) {
    critical_errors.push_back(e);
    extended_error = e.extended_error;
    physical_memory& mem = m_.memory;
    const far_address header = layout::dos_device_header;
    mem.set_far_pointer(linear_address(header), far_address{0xFFFF, 0xFFFF});
    mem.set_word(header.segment, uint16_t(header.offset + 4), e.device_attribute);
    const char* name = (e.device_attribute & 0x8000) ? "PRN     " : "\x01       ";
    for (int i = 0; i < 8; ++i)
        mem.set_byte(header.segment, uint16_t(header.offset + 10 + i), uint8_t(name[i]));

    registers c;
    c.ax = uint16_t(e.ah << 8 | current_drive);
    c.di = e.code;
    c.bp = header.segment;
    c.si = header.offset;
    m_.trace.add(
        "int 24 AH=" + hex2(e.ah) + " DI=" + hex2(e.code) + " ATTR=" + hex4(e.device_attribute),
        m_.pic.interrupts_enabled);
    m_.raise(0x24, c);  // the program's own handler never comes back
    switch (c.al()) {
    case 0: return false;  // ignore: go on as if it had worked
    case 1: return false;  // retry: the error has gone
    case 3:
        if (m_.config.dos_major > 3 || (m_.config.dos_major == 3 && m_.config.dos_minor >= 10))
            return true;
        [[fallthrough]];
    default: terminate(0, int(ending::critical_abort));
    }
}

void dos_kernel::interrupt21(registers& r) {
    const uint8_t function = r.ah();
    if (m_.config.dos_major < 2) {
        // DOS 1 has functions up to 2Eh; above, it answers AL = 0 and does nothing.
        if (function == 0x30) {
            r.ax = 0;
            return;
        }
        if (function > 0x2E)
            throw fault("int 21h function " + hex2(function) +
                        "h called on DOS 1.x, which lacks it");
    }
    const int nth = ++calls_[function];
    ctrl_c_check(function);

    auto& pending = injections_[function];
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].nth != nth) continue;
        const injection inj = pending[i];
        pending.erase(pending.begin() + long(i));
        if (inj.kind == inject_dos_error) {
            r.carry = true;
            r.ax = inj.error;
            // As DOS answers a refusal: the largest free block for 48h, the
            // largest this block could be made for 4Ah.
            if (function == 0x48) r.bx = m_.arena.largest_free();
            if (function == 0x4A) r.bx = m_.arena.largest_size_for(r.es);
            return;
        }
        if (inj.kind == inject_critical) {
            if (raise_critical(inj.critical, r)) {
                r.carry = true;
                r.ax = fail_on_int24;
                return;
            }
            break;
        }
        m_.arena.damage_after(function == 0x48 ? 0 : r.es);
        break;
    }
    dispatch(r);
}

void dos_kernel::dispatch(registers& r) {
    physical_memory& mem = m_.memory;
    const uint8_t function = r.ah();
    r.carry = false;
    auto console_out = [this](uint8_t c) { m_.video.teletype(c); };
    auto fail = [&r](uint16_t error) {
        r.carry = true;
        r.ax = error;
    };
    auto need_dos3 = [&] {
        if (m_.config.dos_major < 3)
            throw fault("int 21h function " + hex2(function) +
                        "h called on DOS 2.x, which lacks it");
    };

    switch (function) {
    case 0x06: {
        if (r.dl() == 0xFF)
            throw fault("int 21h 06h with DL = FFh (console input) is not modelled");
        handle_device* out = m_.handles.device(1);
        const uint8_t c = r.dl();
        if (!out) break;
        if (out->is_console()) console_out(c);
        else out->write(m_, &c, 1);
        r.set_al(c);
        break;
    }
    case 0x0C: {
        if (r.al() != 0x07)
            throw fault("int 21h 0Ch with AL = " + hex2(r.al()) + " is not modelled");
        m_.bios_kbd.flush_buffer();
        m_.keyboard_input().flush_pending(m_);
        r.set_al(uint8_t(m_.bios_kbd.read_key()));
        break;
    }
    case 0x0D: ++disk_resets; break;
    case 0x25: {
        if (m_.pic.require_cli_for_vectors && caller_interrupts_enabled)
            throw fault("vector " + hex2(r.al()) + "h set with interrupts enabled");
        const far_address before = m_.vector(r.al());
        const far_address after{r.dx, r.ds};
        mem.set_far_pointer(uint32_t(r.al()) * 4, after);
        if (r.al() == 0x09) {
            const far_address ours = m_.keyboard_entry();
            const bool was = linear_address(before) == linear_address(ours);
            const bool now = linear_address(after) == linear_address(ours);
            if (was != now) m_.keyboard_input().program_handler(m_, now);
        }
        break;
    }
    case 0x29: {
        const uint32_t start = linear(r.ds, r.si);
        uint32_t at = start;
        const std::string drives = m_.config.drives;
        const uint8_t result =
            parse_filename(mem, &at, linear(r.es, r.di), r.al(), [&drives](uint8_t drive) {
                return drives.find(char('A' + drive - 1)) != std::string::npos;
            });
        r.si = uint16_t(r.si + (at - start));
        r.set_al(result);
        break;
    }
    case 0x30:
        r.set_al(m_.config.dos_major);
        r.set_ah(m_.config.dos_minor);
        r.bx = 0xFF00;  // OEM: Microsoft
        r.cx = 0;
        break;
    case 0x33:
        if (r.al() == 0x00) r.set_dl(break_checking);
        else if (r.al() == 0x01) break_checking = r.dl() ? 1 : 0;
        else r.set_al(0xFF);
        break;
    case 0x35: {
        const far_address v = m_.vector(r.al());
        r.es = v.segment;
        r.bx = v.offset;
        break;
    }
    case 0x40: {
        handle_device* d = m_.handles.device(r.bx);
        if (!d) return fail(invalid_handle);
        std::vector<uint8_t> bytes = mem.read(linear(r.ds, r.dx), r.cx);
        if (d->is_console()) {
            // Cooked console output: tabs to the next multiple of 8.
            for (uint8_t c : bytes) {
                if (c == '\t') {
                    do console_out(' ');
                    while (m_.cursor(m_.video.active_page()).column % 8 != 0);
                } else {
                    console_out(c);
                }
            }
            r.ax = r.cx;
        } else {
            r.ax = d->write(m_, bytes.data(), r.cx);
        }
        break;
    }
    case 0x44: {
        if (r.al() != 0x00) return fail(invalid_function);
        handle_device* d = m_.handles.device(r.bx);
        if (!d) return fail(invalid_handle);
        r.dx = d->information();
        r.ax = r.dx;
        break;
    }
    case 0x48: {
        const arena_result a = m_.arena.allocate(r.bx, current_psp);
        if (a.error) {
            fail(a.error);
            if (a.error == 8) r.bx = a.value;
        } else {
            r.ax = a.value;
        }
        break;
    }
    case 0x49: {
        const arena_result a = m_.arena.free(r.es);
        if (a.error) fail(a.error);
        break;
    }
    case 0x4A: {
        const arena_result a = m_.arena.resize(r.es, r.bx);
        if (a.error) {
            fail(a.error);
            if (a.error == 8) r.bx = a.value;
        }
        break;
    }
    case 0x4B:
        if (r.al() != 0x00) return fail(invalid_function);
        m_.exec.exec(r);
        break;
    case 0x4C: terminate(r.al(), int(ending::exit));
    case 0x4D: r.ax = last_child_exit; break;
    case 0x52:
        r.es = layout::dos_list_of_lists.segment;
        r.bx = layout::dos_list_of_lists.offset;
        break;
    case 0x59:
        need_dos3();
        r.ax = extended_error;
        r.bx = extended_error ? 0x0D02 : 0x0000;  // class, suggested action
        r.set_ch(extended_error ? 0x01 : 0x00);   // locus
        break;
    case 0x62:
        need_dos3();
        r.bx = current_psp;
        break;
    default: throw fault("int 21h function " + hex2(function) + "h is not modelled");
    }
}

// The memory a child had the use of: its own blocks behind its PSP, and all
// free memory, which it may have allocated and freed again.
void dos_kernel::fill_child_memory(uint16_t psp, uint8_t value) {
    for (const memory_block& b : m_.arena.blocks()) {
        if (b.type != 'M' && b.type != 'Z') break;
        if (b.owner != psp && b.owner != 0) continue;
        const uint16_t start = uint16_t(b.mcb + 1);
        const uint32_t skip = start == psp ? 0x100 : 0;
        if (b.size * 16u > skip)
            m_.memory.fill(linear(start, 0) + skip, value, b.size * 16u - skip);
    }
}

void dos_kernel::terminate(uint8_t status, int how) {
    physical_memory& mem = m_.memory;
    const uint16_t psp = current_psp;
    const bool program = psp == m_.program_segment();
    if (program)
        for (int n = 0; n < 256; ++n) m_.vectors_at_exit[size_t(n)] = m_.vector(uint8_t(n));
    else if (m_.config.child_memory_fill) fill_child_memory(psp, *m_.config.child_memory_fill);
    mem.set_far_pointer(0x22 * 4, mem.far_pointer(linear(psp, 0x0A)));
    mem.set_far_pointer(0x23 * 4, mem.far_pointer(linear(psp, 0x0E)));
    mem.set_far_pointer(0x24 * 4, mem.far_pointer(linear(psp, 0x12)));
    if (!(how == int(ending::exit) && keep_on_exit)) m_.arena.free_owned_by(psp);
    keep_on_exit = false;
    current_psp = mem.word(psp, 0x16);
    if (program) throw program_exit{ending(how), status};
    throw dos_exec::child_exit{status};
}

}  // namespace model
