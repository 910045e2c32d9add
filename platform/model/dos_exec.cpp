// EXEC (21h/4B00h): DOS opens the program, copies the environment into a new
// block, gives the child the largest free block with a PSP of its own (the
// tail and both FCBs from the parameter block), runs it, and frees its memory
// when it ends.
#include "platform/model/dos_exec.h"

#include "platform/model/dos_environment.h"
#include "platform/model/dos_layout.h"
#include "platform/model/dos_psp.h"
#include "platform/model/machine.h"

namespace model {

namespace {

constexpr uint16_t insufficient_memory = 8;

uint8_t upper(char c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : uint8_t(c); }

// The strings of the environment block at `source` (none for segment 0).
std::vector<std::string> environment_strings(const physical_memory& mem, uint16_t source) {
    std::vector<std::string> strings;
    if (source == 0) return strings;
    uint32_t at = linear(source, 0);
    for (int guard = 0; guard < 0x8000 && mem.byte(at) != 0; ++guard) {
        std::string s;
        while (mem.byte(at) != 0) s.push_back(char(mem.byte(at++)));
        strings.push_back(s);
        ++at;
    }
    return strings;
}

}  // namespace

std::string resolve_dos_path(const std::string& path, char current_drive) {
    std::string p;
    for (char c : path) p.push_back(c == '/' ? '\\' : char(upper(c)));
    char drive = char(upper(current_drive));
    if (p.size() >= 2 && p[1] == ':') {
        drive = p[0];
        p = p.substr(2);
    }
    if (p.empty() || p[0] != '\\') p = "\\" + p;
    return std::string(1, drive) + ":" + p;
}

uint16_t scripted_exec::find(machine&, const std::string& path, const std::string&) {
    return programs.count(path) ? 0 : 2;
}

uint16_t scripted_exec::run(child_context& child) {
    const child_script script = programs.at(child.path());
    script(child);
    return 0;
}

void dos_exec::exec(registers& r) {
    physical_memory& mem = m_.memory;
    dos_kernel& dos = m_.dos;
    const std::string given_path = mem.string_at(linear(r.ds, r.dx), 128);
    const std::string path = resolve_dos_path(given_path, char('A' + dos.current_drive));
    const uint32_t block = linear(r.es, r.bx);
    auto fail = [&](uint16_t error) {
        m_.trace.add("exec " + path + " failed " + hex2(error), m_.pic.interrupts_enabled);
        r.carry = true;
        r.ax = error;
    };

    if (const uint16_t error = m_.exec_program().find(m_, path, given_path)) return fail(error);

    const uint16_t parent = dos.current_psp;
    uint16_t environment_source = mem.word(block);
    if (environment_source == 0)
        environment_source = mem.word(parent, offsetof(program_segment_prefix, environment));
    const std::vector<uint8_t> environment = environment_bytes(
        environment_strings(mem, environment_source), m_.config.dos_major >= 3 ? &path : nullptr);
    const arena_result env = m_.arena.allocate(uint16_t((environment.size() + 15) / 16), parent);
    if (env.error) return fail(env.error);
    const uint16_t largest = m_.arena.largest_free();
    if (largest < m_.config.child_paragraphs) {
        m_.arena.free(env.value);
        return fail(insufficient_memory);
    }
    const arena_result program = m_.arena.allocate(largest, parent);
    if (program.error) {
        m_.arena.free(env.value);
        return fail(program.error);
    }
    const uint16_t psp = program.value;
    mem.set_word(uint16_t(env.value - 1), 1, psp);
    mem.set_word(uint16_t(psp - 1), 1, psp);
    if (m_.config.dos_major >= 4) {
        const std::string name = mcb_program_name(path);
        m_.arena.write_mcb(uint16_t(psp - 1), mem.byte(uint16_t(psp - 1), 0), psp, largest,
                           name.c_str());
    }
    mem.write(linear(env.value, 0), environment.data(), environment.size());

    // The child's PSP.
    const far_address return_address{0x0250, parent};
    psp_fields fields{uint16_t(psp + largest),
                      return_address,
                      m_.vector(0x23),
                      m_.vector(0x24),
                      parent,
                      {},
                      env.value,
                      far_address{0, 0}};
    for (size_t i = 0; i < fields.handles.size(); ++i)
        fields.handles[i] = mem.byte(parent, uint16_t(0x18 + i));
    build_psp(mem, psp, fields);
    const uint32_t p = linear(psp, 0);
    const uint32_t fcb1 = linear_address(mem.far_pointer(block + 6));
    const uint32_t fcb2 = linear_address(mem.far_pointer(block + 10));
    const uint32_t tail = linear_address(mem.far_pointer(block + 2));
    for (uint32_t i = 0; i < 16; ++i) mem.set_byte(p + 0x5C + i, mem.byte(fcb1 + i));
    for (uint32_t i = 0; i < 16; ++i) mem.set_byte(p + 0x6C + i, mem.byte(fcb2 + i));
    for (uint32_t i = 0; i < 128; ++i) mem.set_byte(p + 0x80 + i, mem.byte(tail + i));
    const far_address terminate_vector = mem.far_pointer(0x22 * 4);
    mem.set_far_pointer(0x22 * 4, return_address);

    child_context child(m_, path, given_path, psp);
    exec_record record;
    record.path = path;
    record.tail = child.tail();
    record.fcb1 = child.fcb1();
    record.fcb2 = child.fcb2();
    record.environment = child.environment();
    record.psp = psp;
    record.paragraphs = largest;
    record.keyboard_buffer = m_.bios_kbd.buffer();
    m_.execs.push_back(record);
    m_.trace.add("exec " + path, m_.pic.interrupts_enabled);

    dos.current_psp = psp;
    uint8_t code = 0;
    try {
        m_.set_interrupt_flag(true);  // a program starts with interrupts on
        if (const uint16_t error = m_.exec_program().run(child)) {
            // Not loaded after all: DOS takes back what it had set up.
            dos.current_psp = parent;
            mem.set_far_pointer(0x22 * 4, terminate_vector);
            m_.arena.free(psp);
            m_.arena.free(env.value);
            m_.execs.pop_back();
            return fail(error);
        }
        dos.keep_on_exit = child.kept();
        dos.terminate(0, int(ending::exit));
    } catch (const child_exit& end) {
        code = end.code;
    }
    dos.last_child_exit = code;
    m_.trace.add("child end " + path + " " + hex2(code), m_.pic.interrupts_enabled);
    r.carry = false;
    r.ax = 0;
}

// ---- what a child can see and do ---------------------------------------------------

std::array<uint8_t, 128> child_context::tail() const {
    std::array<uint8_t, 128> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = m_.memory.byte(psp_, uint16_t(0x80 + i));
    return out;
}

uint8_t child_context::tail_count() const { return m_.memory.byte(psp_, 0x80); }

std::string child_context::tail_text() const {
    std::string out;
    const unsigned count = tail_count() > 127 ? 127 : tail_count();
    for (unsigned i = 0; i < count; ++i)
        out.push_back(char(m_.memory.byte(psp_, uint16_t(0x81 + i))));
    return out;
}

std::array<uint8_t, 16> child_context::fcb1() const {
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = m_.memory.byte(psp_, uint16_t(0x5C + i));
    return out;
}

std::array<uint8_t, 16> child_context::fcb2() const {
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = m_.memory.byte(psp_, uint16_t(0x6C + i));
    return out;
}

uint16_t child_context::environment_segment() const {
    return m_.memory.word(psp_, offsetof(program_segment_prefix, environment));
}

std::vector<std::string> child_context::environment() const {
    std::vector<std::string> out;
    const uint16_t segment = environment_segment();
    if (segment == 0) return out;
    uint32_t at = linear(segment, 0);
    while (m_.memory.byte(at) != 0 && out.size() < 1024) {
        out.push_back(m_.memory.string_at(at));
        at += uint32_t(out.back().size() + 1);
    }
    return out;
}

std::string child_context::environment_program_path() const {
    const uint16_t segment = environment_segment();
    if (segment == 0) return "";
    uint32_t at = linear(segment, 0);
    while (m_.memory.byte(at) != 0) at += uint32_t(m_.memory.string_at(at).size() + 1);
    at += 1;
    if (at == linear(segment, 1) && m_.memory.byte(at) == 0)
        at += 1;  // the empty block's second NUL
    if (m_.memory.word(at) == 0) return "";
    return m_.memory.string_at(at + 2);
}

std::vector<uint16_t> child_context::keyboard_buffer() const { return m_.bios_kbd.buffer(); }

uint16_t child_context::read_key() {
    const uint16_t key = m_.bios_kbd.read_key();
    m_.trace.add("child read_key " + hex4(key), m_.pic.interrupts_enabled);
    return key;
}

uint16_t child_context::largest_free_block() const {
    registers r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    m_.raise(0x21, r);
    return r.carry ? r.bx : 0xFFFF;
}

dos_memory_result child_context::allocate(uint16_t paragraphs) {
    registers r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    m_.raise(0x21, r);
    m_.trace.add("child allocate " + hex4(paragraphs), m_.pic.interrupts_enabled);
    return r.carry ? dos_memory_result{r.ax, r.bx} : dos_memory_result{0, r.ax};
}

far_address child_context::vector(uint8_t n) const { return m_.vector(n); }

void child_context::set_vector(uint8_t n, far_address handler) {
    m_.trace.add("child set_vector " + hex2(n) + " " + hex_far(handler.segment, handler.offset),
                 m_.pic.interrupts_enabled);
    registers r;
    r.ax = uint16_t(0x2500 | n);
    r.ds = handler.segment;
    r.dx = handler.offset;
    const bool was = m_.pic.interrupts_enabled;
    m_.pic.interrupts_enabled = false;  // as a careful child would
    m_.raise(0x21, r);
    m_.pic.interrupts_enabled = was;
}

uint8_t child_context::break_checking() const {
    registers r;
    r.ax = 0x3300;
    m_.raise(0x21, r);
    return r.dl();
}

void child_context::set_break_checking(uint8_t on) {
    m_.trace.add("child set_break_checking " + hex2(on), m_.pic.interrupts_enabled);
    registers r;
    r.ax = 0x3301;
    r.set_dl(on);
    m_.raise(0x21, r);
}

void child_context::set_equipment_byte(uint8_t value) {
    m_.trace.add("child set_equipment_byte " + hex2(value), m_.pic.interrupts_enabled);
    m_.memory.set_byte(bios_data_segment, bda_equipment, value);
}

void child_context::set_cursor(uint8_t row, uint8_t column, uint8_t page) {
    m_.trace.add("child set_cursor " + hex2(row) + " " + hex2(column), m_.pic.interrupts_enabled);
    registers r;
    r.ax = 0x0200;
    r.set_bh(page);
    r.set_dh(row);
    r.set_dl(column);
    m_.raise(0x10, r);
}

void child_context::set_video_mode(uint8_t mode) {
    m_.trace.add("child set_video_mode " + hex2(mode), m_.pic.interrupts_enabled);
    registers r;
    r.ax = mode;
    m_.raise(0x10, r);
}

void child_context::teletype(const std::string& text) {
    m_.trace.add("child teletype " + text, m_.pic.interrupts_enabled);
    for (char c : text) {
        registers r;
        r.ax = uint16_t(0x0E00 | uint8_t(c));
        m_.raise(0x10, r);
    }
}

void child_context::print(const std::string& text) {
    m_.trace.add("child print " + text, m_.pic.interrupts_enabled);
    constexpr uint16_t buffer = 0x0100;  // the child's own image
    for (size_t start = 0; start < text.size(); start += 0x100) {
        const std::string part = text.substr(start, 0x100);
        m_.memory.write(linear(psp_, buffer), part.data(), part.size());
        registers r;
        r.ax = 0x4000;
        r.bx = 1;
        r.cx = uint16_t(part.size());
        r.ds = psp_;
        r.dx = buffer;
        m_.raise(0x21, r);
    }
}

void child_context::exit(uint8_t code) {
    exit_code_ = code;
    m_.dos.keep_on_exit = keep_;
    m_.dos.terminate(code, int(ending::exit));
}

}  // namespace model
