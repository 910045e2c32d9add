// Power-on and program load: the BIOS fills its data area and vectors, DOS
// builds its arena and loads the program as a .COM: environment block, then
// the PSP in a block of all the rest of memory, FCBs parsed from the tail.
#include "platform/model/dos_environment.h"
#include "platform/model/dos_layout.h"
#include "platform/model/dos_parse.h"
#include "platform/model/dos_psp.h"
#include "platform/model/machine.h"

namespace model {

void install_program_entries(machine& m);

namespace {

constexpr uint16_t bda = bios_data_segment;

void install_bios(machine& m) {
    interrupt_registry& reg = m.registry;
    reg.install(layout::bios_iret, "BIOS iret", [](machine&, registers&) {});
    reg.install(layout::bios_print_screen, "BIOS print screen", [](machine&, registers&) {});
    reg.install(layout::bios_keyboard_handler, "BIOS keyboard handler",
                [](machine& mm, registers& r) { mm.bios_kbd.interrupt(r); });
    reg.install(layout::bios_video, "BIOS video", [](machine& mm, registers& r) {
        if (mm.pic.caller_interrupts_enabled) mm.set_interrupt_flag(true);
        mm.video.interrupt(r);
    });
    reg.install(layout::bios_timer, "BIOS timer", [](machine& mm, registers&) {
        // The day's count of ticks; at 24 hours it starts again and says so.
        uint32_t ticks = uint32_t(mm.memory.word(bda, 0x6C)) | uint32_t(mm.memory.word(bda, 0x6E))
                                                                   << 16;
        if (++ticks == 0x1800B0) {
            ticks = 0;
            mm.memory.set_byte(bda, 0x70, 1);
        }
        mm.memory.set_word(bda, 0x6C, uint16_t(ticks));
        mm.memory.set_word(bda, 0x6E, uint16_t(ticks >> 16));
        mm.write_port(0x20, 0x20);
    });
    reg.install(layout::bios_keyboard_services, "BIOS keyboard services",
                [](machine& mm, registers& r) {
                    if (mm.pic.caller_interrupts_enabled) mm.set_interrupt_flag(true);
                    switch (r.ah()) {
                    case 0x00:
                    case 0x10: r.ax = mm.bios_kbd.read_key(); break;
                    case 0x02: r.set_al(mm.keyboard_flags()); break;
                    default: throw fault("int 16h function " + hex2(r.ah()) + "h is not modelled");
                    }
                });
    for (int n = 0; n < 256; ++n) m.memory.set_far_pointer(uint32_t(n) * 4, layout::bios_iret);
    m.memory.set_far_pointer(0x05 * 4, layout::bios_print_screen);
    m.memory.set_far_pointer(0x08 * 4, layout::bios_timer);
    m.memory.set_far_pointer(0x09 * 4, layout::bios_keyboard_handler);
    m.memory.set_far_pointer(0x10 * 4, layout::bios_video);
    m.memory.set_far_pointer(0x16 * 4, layout::bios_keyboard_services);
}

void install_dos(machine& m) {
    interrupt_registry& reg = m.registry;
    reg.install(layout::dos_iret, "DOS iret", [](machine&, registers&) {});
    reg.install(layout::dos_network, "network redirector", [](machine&, registers& r) {
        if (r.ah() == 0x00) r.set_ah(0x01);
    });
    reg.install(layout::dos_int20, "DOS int 20h",
                [](machine& mm, registers& r) { mm.dos.interrupt20(r); });
    reg.install(layout::dos_int21, "DOS int 21h", [](machine& mm, registers& r) {
        mm.dos.caller_interrupts_enabled = mm.pic.caller_interrupts_enabled;
        if (mm.pic.caller_interrupts_enabled) mm.set_interrupt_flag(true);
        mm.dos.interrupt21(r);
    });
    reg.install(layout::io_break, "DOS Ctrl-Break handler",
                [](machine& mm, registers&) { mm.dos.break_seen = true; });
    reg.install(layout::io_fast_console, "DOS fast console output",
                [](machine& mm, registers& r) { mm.video.teletype(r.al()); });
    reg.install(layout::dos_divide, "DOS divide overflow", [](machine& mm, registers&) {
        for (char c : std::string("\r\nDivide overflow\r\n")) mm.video.teletype(uint8_t(c));
        mm.dos.terminate(0xFF, int(ending::divide_overflow));
    });
    // The resident command interpreter's handlers, named in the program's PSP.
    reg.install(layout::parent_return, "COMMAND.COM return point", [](machine&, registers&) {
        throw fault(
            "control reached the command interpreter's return point without DOS ending the "
            "program");
    });
    reg.install(layout::parent_ctrl_c, "COMMAND.COM Ctrl-C handler",
                [](machine& mm, registers&) { mm.dos.terminate(0, int(ending::ctrl_c_abort)); });
    reg.install(layout::parent_critical, "COMMAND.COM critical-error handler",
                [](machine& mm, registers& r) {
                    for (char c : std::string("\r\nAbort, Retry, Fail?"))
                        mm.video.teletype(uint8_t(c));
                    mm.trace.add("COMMAND.COM critical-error prompt", mm.pic.interrupts_enabled);
                    r.set_al(2);  // the user's answer: Abort
                });
    physical_memory& mem = m.memory;
    mem.set_far_pointer(0x00 * 4, layout::dos_divide);
    mem.set_far_pointer(0x1B * 4, layout::io_break);
    mem.set_far_pointer(0x20 * 4, layout::dos_int20);
    mem.set_far_pointer(0x21 * 4, layout::dos_int21);
    mem.set_far_pointer(0x22 * 4, layout::parent_return);
    mem.set_far_pointer(0x23 * 4, layout::parent_ctrl_c);
    mem.set_far_pointer(0x24 * 4, layout::parent_critical);
    mem.set_far_pointer(0x28 * 4, layout::dos_iret);
    mem.set_far_pointer(0x29 * 4, layout::io_fast_console);
    mem.set_far_pointer(0x2A * 4, m.config.network ? layout::dos_network : layout::dos_iret);
    mem.set_far_pointer(0x2F * 4, layout::dos_iret);
}

uint8_t default_equipment(const machine_config& c) {
    uint8_t video = 0x00;  // EGA and VGA: their own BIOS
    if (c.adapter == adapter::mda || c.video_mode == 7) video = 0x30;
    else if (c.adapter == adapter::cga) video = c.video_mode <= 1 ? 0x10 : 0x20;
    return uint8_t(0x01 | video);  // one floppy drive
}

void set_up_bios_data(machine& m) {
    const machine_config& c = m.config;
    physical_memory& mem = m.memory;
    mem.set_word(bda, 0x10, uint16_t(0x4200 | c.equipment.value_or(default_equipment(c))));
    mem.set_word(bda, 0x13, uint16_t(c.memory_top / 64));
    mem.set_byte(bda, bda_keyboard_flags, c.keyboard_flags);
    mem.set_word(bda, 0x6C, uint16_t(c.timer_ticks));
    mem.set_word(bda, 0x6E, uint16_t(c.timer_ticks >> 16));
    mem.set_word(bda, 0x80, bda_keyboard_buffer);
    mem.set_word(bda, 0x82, uint16_t(bda_keyboard_buffer + 32));
    mem.set_word(bda, bda_keyboard_head, bda_keyboard_buffer);
    mem.set_word(bda, bda_keyboard_tail, bda_keyboard_buffer);
    mem.set_byte(bda, 0x96, 0x10);  // an enhanced keyboard
    const bool ega_or_vga = c.adapter != adapter::mda && c.adapter != adapter::cga;
    if (ega_or_vga) {
        mem.set_byte(bda, 0x87, 0x60);
        mem.set_byte(bda, 0x88, c.adapter == adapter::ega_200 ? 0x08 : 0x09);
        mem.set_byte(bda, 0x89, c.adapter == adapter::vga ? 0x11 : 0x00);
    }

    if (!m.video.mode_exists(c.video_mode))
        throw fault("video mode " + hex2(c.video_mode) +
                    "h does not exist on the configured adapter");
    m.video.set_mode(c.video_mode, c.rows);
    m.video.set_cursor(c.page, c.cursor_row, c.cursor_column);
    mem.set_byte(bda, bda_active_page, c.page);
    mem.set_word(bda, bda_video_page_start, m.video.page_offset(c.page));
    if (c.cursor_shape) mem.set_word(bda, bda_cursor_shape, *c.cursor_shape);
}

void write_psp(machine& m, uint16_t psp, uint16_t top, uint16_t environment) {
    physical_memory& mem = m.memory;
    build_psp(mem, psp,
              psp_fields{top,
                         layout::parent_return,
                         layout::parent_ctrl_c,
                         layout::parent_critical,
                         layout::parent_psp,
                         {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                         environment,
                         far_address{0xFFFE, psp}});
    const uint32_t p = linear(psp, 0);
    mem.write(p + 0x80, m.config.tail.data(), m.config.tail.size());

    // The command interpreter parsed the first two words of the tail into the FCBs.
    const std::string drives = m.config.drives;
    auto drive_exists = [&drives](uint8_t drive) {
        return drives.find(char('A' + drive - 1)) != std::string::npos;
    };
    uint32_t at = p + 0x81;
    parse_filename(mem, &at, p + 0x5C, 0x01, drive_exists);
    parse_filename(mem, &at, p + 0x6C, 0x01, drive_exists);
}

void build_arena(machine& m) {
    const machine_config& c = m.config;
    dos_memory& arena = m.arena;
    physical_memory& mem = m.memory;
    const bool names = c.dos_major >= 4;
    arena.first_mcb = layout::first_mcb;
    mem.set_word(layout::dos_list_of_lists.segment, uint16_t(layout::dos_list_of_lists.offset - 2),
                 layout::first_mcb);
    arena.write_mcb(layout::first_mcb, 'M', 0x0008, layout::dos_block_size, names ? "SD" : nullptr);
    const uint16_t parent_mcb = uint16_t(layout::parent_psp - 1);
    arena.write_mcb(parent_mcb, 'M', layout::parent_psp, layout::parent_size,
                    names ? "COMMAND" : nullptr);
    const uint16_t parent_env_mcb = uint16_t(parent_mcb + layout::parent_size + 1);
    arena.write_mcb(parent_env_mcb, 'M', layout::parent_psp, layout::parent_environment_size);
    const std::string parent_env = "COMSPEC=C:\\COMMAND.COM";
    mem.write(linear(uint16_t(parent_env_mcb + 1), 0), parent_env.c_str(), parent_env.size() + 1);
    write_psp(m, layout::parent_psp, c.memory_top, uint16_t(parent_env_mcb + 1));
    mem.set_word(layout::parent_psp, 0x16, layout::parent_psp);

    uint16_t next = uint16_t(parent_env_mcb + layout::parent_environment_size + 1);
    uint16_t environment = 0;
    std::vector<uint8_t> env_bytes;
    if (c.environment) {
        env_bytes = environment_bytes(*c.environment, c.dos_major >= 3 ? &c.program_path : nullptr);
        const uint16_t paragraphs = uint16_t((env_bytes.size() + 15) / 16);
        environment = uint16_t(next + 1);
        next = uint16_t(environment + paragraphs);
        arena.write_mcb(uint16_t(environment - 1), 'M', uint16_t(next + 1), paragraphs);
        mem.write(linear(environment, 0), env_bytes.data(), env_bytes.size());
    }
    const uint16_t psp = uint16_t(next + 1);
    const uint32_t top = c.free_after_program
                             ? uint32_t(psp) + c.program_paragraphs + *c.free_after_program
                             : c.memory_top;
    if (top <= uint32_t(psp) + 0x10 || top > 0xB000)
        throw fault("conventional memory ends at " + hex4(top) + ", too soon for a program at " +
                    hex4(psp));
    const std::string name = mcb_program_name(c.program_path);
    arena.write_mcb(next, 'Z', psp, uint16_t(top - psp), names ? name.c_str() : nullptr);
    write_psp(m, psp, uint16_t(top), environment);
}

void set_up_handles(machine& m) {
    const machine_config& c = m.config;
    const device_kind kinds[dos_handles::count] = {c.handle0, c.handle1, device_kind::console,
                                                   device_kind::serial, device_kind::printer};
    for (int h = 0; h < dos_handles::count; ++h) {
        m.handles.defaults[size_t(h)] = std::make_unique<recorded_device>(kinds[h]);
        m.handles.devices[size_t(h)] =
            kinds[h] == device_kind::invalid ? nullptr : m.handles.defaults[size_t(h)].get();
    }
    m.handles.defaults[1]->full = c.handle1_full;
}

}  // namespace

void load_program(machine& m) {
    const machine_config& c = m.config;
    install_bios(m);
    install_dos(m);
    set_up_bios_data(m);
    build_arena(m);
    set_up_handles(m);
    m.psp_ = uint16_t(m.arena.blocks().back().mcb + 1);
    m.dos.break_checking = c.break_checking ? 1 : 0;
    m.dos.current_psp = m.psp_;
    m.dos.current_drive = uint8_t((c.current_drive & 0xDF) - 'A');
    m.dos.extended_error = c.extended_error;
    m.port61 = c.port61;
    install_program_entries(m);
}

void machine::boot() {
    if (booted_) throw fault("the machine is booted once");
    load_program(*this);
    booted_ = true;
}

}  // namespace model
