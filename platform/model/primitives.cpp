// The machine primitives of platform/pc.h on the model: each one traced, then
// carried out as the DOS build does it, through the same interrupt or port.
#include <stdint.h>

#include <algorithm>
#include <stdexcept>

#include "console/interrupts.h"
#include "platform/model/dos_layout.h"
#include "platform/model/machine.h"
#include "platform/model/transient_part.h"
#include "platform/pc.h"

using model::hex2;
using model::hex4;
using model::hex_far;
using model::registers;

namespace {

model::machine& pc() { return model::current_machine(); }

model::machine& traced(std::string text) {
    model::machine& m = pc();
    m.trace.add(std::move(text), m.pic.interrupts_enabled);
    return m;
}

std::string far_text(far_address a) { return hex_far(a.segment, a.offset); }

// The program's own writes into the vector table are held to the rule that
// DOS's function 25h is: with interrupts off.
void vector_table_write(model::machine& m, uint32_t at, uint8_t value) {
    if (at < 0x400 && m.pic.require_cli_for_vectors && m.pic.interrupts_enabled)
        throw model::fault("vector " + hex2(uint8_t(at / 4)) + "h written with interrupts enabled");
    m.far_write(at, value);
}

registers dos(model::machine& m, registers r) {
    m.raise(0x21, r);
    return r;
}

registers video(model::machine& m, registers r) {
    m.raise(0x10, r);
    return r;
}

}  // namespace

// ---- memory ----------------------------------------------------------------
uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
    return traced("far_read_byte " + hex_far(segment, offset)).memory.byte(segment, offset);
}

uint16_t far_read_word(uint16_t segment, uint16_t offset) {
    return traced("far_read_word " + hex_far(segment, offset)).memory.word(segment, offset);
}

void far_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    model::machine& m = traced("far_write_byte " + hex_far(segment, offset) + " " + hex2(value));
    vector_table_write(m, model::linear(segment, offset), value);
}

void far_write_word(uint16_t segment, uint16_t offset, uint16_t value) {
    model::machine& m = traced("far_write_word " + hex_far(segment, offset) + " " + hex4(value));
    vector_table_write(m, model::linear(segment, offset), uint8_t(value));
    vector_table_write(m, model::linear(segment, uint16_t(offset + 1)), uint8_t(value >> 8));
}

// ---- processor and ports ---------------------------------------------------
uint8_t port_read(uint16_t port) { return traced("port_read " + hex2(port)).read_port(port); }

void port_write(uint16_t port, uint8_t value) {
    traced("port_write " + hex2(port) + " " + hex2(value)).write_port(port, value);
}

void interrupts_disable() { traced("interrupts_disable").set_interrupt_flag(false); }
void interrupts_enable() { traced("interrupts_enable").set_interrupt_flag(true); }

// ---- the program itself ----------------------------------------------------
uint16_t program_segment() { return traced("program_segment").program_segment(); }
uint16_t program_paragraphs() { return traced("program_paragraphs").config.program_paragraphs; }
uint16_t resident_paragraphs() {
    const model::machine_config& c = traced("resident_paragraphs").config;
    return c.resident_paragraphs ? *c.resident_paragraphs : c.program_paragraphs;
}

// The core's data lives in the host's memory: each object gets its own place
// in the program's block and is copied there whenever it is handed out.
far_address program_data(const void* bytes, uint16_t length) {
    model::machine& m = traced("program_data " + std::to_string(length));
    if (length > 0x20) throw std::logic_error("program_data: a place holds 32 bytes");
    uint16_t offset = model::layout::program_data_area;
    bool found = false;
    for (const auto& [object, place] : m.program_data_places) {
        if (object == bytes) {
            offset = place;
            found = true;
            break;
        }
        offset = std::max(offset, uint16_t(place + 0x20));
    }
    if (!found) m.program_data_places.emplace_back(bytes, offset);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (uint16_t i = 0; i < length; ++i)
        m.memory.set_byte(m.program_segment(), uint16_t(offset + i), from[i]);
    return far_address{offset, m.program_segment()};
}

far_address code_location(const void* return_address) {
    model::machine& m = traced("code_location");
    // The same place in every run of one build, wherever DOS put the PSP (the
    // native build's environment moves it): a fixed segment, and the
    // distance from the entry.
    constexpr uint16_t code_segment = 0x1000;
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&start_up);
    const uintptr_t distance = reinterpret_cast<uintptr_t>(return_address) - entry;
    const far_address location{uint16_t(0x0100 + distance % 0xFE00), code_segment};
    m.code_locations.push_back(location);
    return location;
}

void set_keyboard_chain(far_address previous) {
    traced("set_keyboard_chain " + far_text(previous)).keyboard_chain = previous;
}

void set_critical_chain(far_address previous) {
    traced("set_critical_chain " + far_text(previous)).critical_chain = previous;
}

void key_wait_poll() {
    model::machine& m = traced("key_wait_poll");
    m.keyboard_input().deliver_next(m);
}

void tick_wait_poll() {
    model::machine& m = traced("tick_wait_poll");
    m.keyboard_input().let_time_pass(m);
}

// ---- video BIOS ----------------------------------------------------------------
void bios_set_video_mode(uint8_t mode) {
    registers r;
    r.ax = mode;
    video(traced("bios_set_video_mode " + hex2(mode)), r);
}

void bios_set_cursor_shape(uint16_t shape) {
    registers r;
    r.ax = 0x0100;
    r.cx = shape;
    video(traced("bios_set_cursor_shape " + hex4(shape)), r);
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
    registers r;
    r.ax = 0x0200;
    r.set_bh(page);
    r.set_dh(row);
    r.set_dl(col);
    video(traced("bios_set_cursor_position " + hex2(page) + " " + hex2(row) + " " + hex2(col)), r);
}

bios_cursor bios_get_cursor(uint8_t page) {
    registers r;
    r.ax = 0x0300;
    r.set_bh(page);
    r = video(traced("bios_get_cursor " + hex2(page)), r);
    return bios_cursor{r.dh(), r.dl(), r.cx};
}

void bios_set_active_page(uint8_t page) {
    registers r;
    r.ax = uint16_t(0x0500 | page);
    video(traced("bios_set_active_page " + hex2(page)), r);
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    registers r;
    r.ax = uint16_t(0x0600 | lines);
    r.set_bh(attribute);
    r.set_ch(top);
    r.set_cl(left);
    r.set_dh(bottom);
    r.set_dl(right);
    video(traced("bios_scroll_up " + hex2(lines) + " " + hex2(attribute) + " " + hex2(top) + " " +
                 hex2(left) + " " + hex2(bottom) + " " + hex2(right)),
          r);
}

void bios_write_char_attribute(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count) {
    registers r;
    r.ax = uint16_t(0x0900 | character);
    r.set_bh(page);
    r.set_bl(attribute);
    r.cx = count;
    video(traced("bios_write_char_attribute " + hex2(page) + " " + hex2(character) + " " +
                 hex2(attribute) + " " + hex4(count)),
          r);
}

video_state bios_get_video_state() {
    registers r;
    r.ax = 0x0F00;
    r = video(traced("bios_get_video_state"), r);
    return video_state{r.al(), r.ah(), r.bh()};
}

void bios_set_palette(const uint8_t* table) {
    const far_address table17 = program_data(table, 17);
    registers r;
    r.ax = 0x1002;
    r.es = table17.segment;
    r.dx = table17.offset;
    video(traced("bios_set_palette " + far_text(table17)), r);
}

uint8_t bios_font_last_row() {
    registers r;
    r.ax = 0x1130;
    r.bx = 0x0000;
    r.dx = 0x0000;
    return video(traced("bios_font_last_row"), r).dl();
}

ega_information bios_ega_information() {
    registers r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    r = video(traced("bios_ega_information"), r);
    return ega_information{r.bl() != 0x10, r.bh(), r.cl()};
}

uint8_t bios_display_combination() {
    registers r;
    r.ax = 0x1A00;
    r = video(traced("bios_display_combination"), r);
    return r.al() == 0x1A ? r.bl() : 0;
}

// ---- DOS ---------------------------------------------------------------------------
dos_version_number dos_version() {
    registers r;
    r.ax = 0x3000;
    r = dos(traced("dos_version"), r);
    return dos_version_number{r.al(), r.ah()};
}

void dos_return_dos1() {
    registers r;
    model::machine& m = traced("dos_return_dos1");
    m.raise(0x20, r);
    throw model::fault("int 20h came back");
}

void dos_terminate(uint8_t status) {
    registers r;
    r.ax = uint16_t(0x4C00 | status);
    dos(traced("dos_terminate " + hex2(status)), r);
    throw model::fault("int 21h 4Ch came back");
}

void dos_direct_console_output(uint8_t character) {
    registers r;
    r.ax = 0x0600;
    r.set_dl(character);
    dos(traced("dos_direct_console_output " + hex2(character)), r);
}

void dos_fast_console_output(uint8_t character) {
    model::machine& m = traced("dos_fast_console_output " + hex2(character));
    registers r;
    r.set_al(character);
    m.raise(0x29, r);
}

void dos_flush_and_read_key() {
    registers r;
    r.ax = 0x0C07;
    dos(traced("dos_flush_and_read_key"), r);
}

void dos_write_byte(uint16_t handle, uint8_t byte) {
    model::machine& m = traced("dos_write_byte " + std::to_string(handle) + " " + hex2(byte));
    // The byte sits in our own memory, where DS:DX points.
    m.memory.set_byte(m.program_segment(), model::layout::program_write_buffer, byte);
    registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = 1;
    r.ds = m.program_segment();
    r.dx = model::layout::program_write_buffer;
    dos(m, r);
}

bool dos_device_information(uint16_t handle, uint16_t* information) {
    registers r;
    r.ax = 0x4400;
    r.bx = handle;
    r = dos(traced("dos_device_information " + std::to_string(handle)), r);
    if (r.carry) return false;
    *information = r.dx;
    return true;
}

uint8_t dos_get_break_checking() {
    registers r;
    r.ax = 0x3300;
    return dos(traced("dos_get_break_checking"), r).dl();
}

void dos_set_break_checking(uint8_t on) {
    registers r;
    r.ax = 0x3301;
    r.set_dl(on);
    dos(traced("dos_set_break_checking " + hex2(on)), r);
}

far_address dos_get_vector(uint8_t number) {
    registers r;
    r.ax = uint16_t(0x3500 | number);
    r = dos(traced("dos_get_vector " + hex2(number)), r);
    return far_address{r.bx, r.es};
}

far_address vector_in_table(uint8_t number) {
    return traced("vector_in_table " + hex2(number)).vector(number);
}

namespace {

// Function 25h, as each of the set primitives makes it.
void dos_set_vector(uint8_t number, far_address handler) {
    model::machine& m = pc();
    m.trace.add("dos_set_vector " + hex2(number) + " " + far_text(handler) +
                    (m.pic.interrupts_enabled ? " IF=1" : " IF=0"),
                m.pic.interrupts_enabled);
    registers r;
    r.ax = uint16_t(0x2500 | number);
    r.ds = handler.segment;
    r.dx = handler.offset;
    dos(m, r);
}

}  // namespace

void dos_set_vector_from(uint8_t number, const far_address* stored) {
    dos_set_vector(number, *stored);
}

void dos_set_vector_to(uint8_t number, our_entry entry) {
    const model::machine& m = pc();
    switch (entry) {
    case our_entry::keyboard_stub: return dos_set_vector(number, m.keyboard_entry());
    case our_entry::divide_error: return dos_set_vector(number, m.divide_entry());
    case our_entry::overflow: return dos_set_vector(number, m.overflow_entry());
    case our_entry::critical_error: return dos_set_vector(number, m.critical_entry());
    case our_entry::ctrl_c: return dos_set_vector(number, m.ctrl_c_entry());
    }
    throw model::fault("dos_set_vector_to: no such entry");
}

dos_memory_result dos_allocate(uint16_t paragraphs) {
    registers r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    r = dos(traced("dos_allocate " + hex4(paragraphs)), r);
    return r.carry ? dos_memory_result{r.ax, r.bx} : dos_memory_result{0, r.ax};
}

dos_memory_result dos_resize_block(uint16_t segment, uint16_t paragraphs) {
    registers r;
    r.ax = 0x4A00;
    r.es = segment;
    r.bx = paragraphs;
    r = dos(traced("dos_resize_block " + hex4(segment) + " " + hex4(paragraphs)), r);
    return r.carry ? dos_memory_result{r.ax, r.bx} : dos_memory_result{0, 0};
}

uint16_t dos_free_block(uint16_t segment) {
    registers r;
    r.ax = 0x4900;
    r.es = segment;
    r = dos(traced("dos_free_block " + hex4(segment)), r);
    return r.carry ? r.ax : uint16_t(0);
}

far_address dos_list_of_lists() {
    registers r;
    r.ax = 0x5200;
    r = dos(traced("dos_list_of_lists"), r);
    return far_address{r.bx, r.es};
}

uint8_t dos_parse_filename(far_address* source, far_address fcb, uint8_t options) {
    registers r;
    r.ax = uint16_t(0x2900 | options);
    r.ds = source->segment;
    r.si = source->offset;
    r.es = fcb.segment;
    r.di = fcb.offset;
    r = dos(traced("dos_parse_filename " + far_text(*source) + " " + far_text(fcb) + " " +
                   hex2(options)),
            r);
    source->offset = r.si;
    return r.al();
}

uint16_t dos_exec(far_address program, far_address parameters) {
    model::take_transient_part();
    registers r;
    r.ax = 0x4B00;
    r.ds = program.segment;
    r.dx = program.offset;
    r.es = parameters.segment;
    r.bx = parameters.offset;
    model::machine& m = traced("dos_exec " + far_text(program) + " " + far_text(parameters));
    r = dos(m, r);
    m.set_interrupt_flag(false);  // as the DOS build reloads its stack
    return r.carry ? r.ax : 0;
}

void dos_disk_reset() {
    registers r;
    r.ax = 0x0D00;
    dos(traced("dos_disk_reset"), r);
}

uint16_t dos_extended_error() {
    registers r;
    r.ax = 0x5900;
    r.bx = 0;
    return dos(traced("dos_extended_error"), r).ax;
}

uint8_t network_installation_check() {
    registers r;
    r.ax = 0x0000;
    model::machine& m = traced("network_installation_check");
    m.raise(0x2A, r);
    return r.ah();
}
