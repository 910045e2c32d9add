// The video BIOS, int 10h, keeping its state in the BIOS data area as a real
// one does, so that the program and the tests read the same bytes.
#include "platform/model/video_bios.h"

#include "platform/model/machine.h"

namespace model {

namespace {

struct mode_info {
    uint8_t columns;
    bool text;
    uint16_t segment;
    uint8_t rows;
};

bool known_mode(uint8_t mode, mode_info* out) {
    switch (mode) {
    case 0x00:
    case 0x01: *out = {40, true, 0xB800, 25}; return true;
    case 0x02:
    case 0x03: *out = {80, true, 0xB800, 25}; return true;
    case 0x07: *out = {80, true, 0xB000, 25}; return true;
    case 0x04:
    case 0x05: *out = {40, false, 0xB800, 25}; return true;
    case 0x06: *out = {80, false, 0xB800, 25}; return true;
    case 0x0D: *out = {40, false, 0xA000, 25}; return true;
    case 0x0E:
    case 0x0F:
    case 0x10: *out = {80, false, 0xA000, 25}; return true;
    case 0x11:
    case 0x12: *out = {80, false, 0xA000, 30}; return true;
    case 0x13: *out = {40, false, 0xA000, 25}; return true;
    default: return false;
    }
}

constexpr uint16_t bda = bios_data_segment;

}  // namespace

bool video_bios::mode_exists(uint8_t mode) const {
    mode_info info{};
    if (!known_mode(mode, &info)) return false;
    switch (m_.config.adapter) {
    case adapter::mda: return mode == 7;
    case adapter::cga: return mode <= 6;
    case adapter::ega_200:
    case adapter::ega_350: return mode <= 7 || (mode >= 0x0D && mode <= 0x10);
    case adapter::vga: return true;
    }
    return false;
}

uint8_t video_bios::mode() const { return m_.memory.byte(bda, bda_video_mode); }
uint8_t video_bios::columns() const { return m_.memory.byte(bda, bda_video_columns); }
uint8_t video_bios::active_page() const { return m_.memory.byte(bda, bda_active_page); }

uint8_t video_bios::rows() const {
    const bool ega_or_vga = m_.config.adapter != adapter::mda && m_.config.adapter != adapter::cga;
    return ega_or_vga ? uint8_t(m_.memory.byte(bda, bda_video_rows) + 1) : 25;
}

bool video_bios::text_mode() const {
    mode_info info{};
    return known_mode(mode(), &info) && info.text;
}

uint16_t video_bios::display_segment() const { return mode() == 7 ? 0xB000 : 0xB800; }

uint16_t video_bios::page_offset(uint8_t page) const {
    return uint16_t(page * m_.memory.word(bda, bda_video_page_size));
}

void video_bios::set_mode(uint8_t mode_byte, uint8_t rows_wanted, bool clear) {
    const uint8_t mode_number = mode_byte & 0x7F;
    if (!mode_exists(mode_number)) return;  // the BIOS ignores modes the adapter lacks
    const bool ega_or_vga = m_.config.adapter != adapter::mda && m_.config.adapter != adapter::cga;
    if (ega_or_vga && (mode_byte & 0x80)) clear = false;
    mode_info info{};
    known_mode(mode_number, &info);
    const uint8_t rows_now = info.text ? rows_wanted : info.rows;
    physical_memory& mem = m_.memory;
    mem.set_byte(bda, bda_video_mode, mode_number);
    mem.set_word(bda, bda_video_columns, info.columns);
    uint16_t page_size = 0;
    if (info.text) page_size = uint16_t(((rows_now * info.columns * 2) | 0xFF) + 1);
    else if (info.segment == 0xB800) page_size = 0x4000;
    else page_size = mode_number == 0x13 ? 0xFA00 : 0x8000;
    mem.set_word(bda, bda_video_page_size, page_size);
    mem.set_word(bda, bda_video_page_start, 0);
    for (int p = 0; p < 8; ++p) mem.set_word(bda, uint16_t(bda_cursor_positions + 2 * p), 0);
    const bool mono = mode_number == 7;
    mem.set_word(bda, bda_cursor_shape, mono ? 0x0B0C : 0x0607);
    mem.set_byte(bda, bda_active_page, 0);
    mem.set_word(bda, bda_crtc_port, mono ? 0x03B4 : 0x03D4);
    if (ega_or_vga) {
        mem.set_byte(bda, bda_video_rows, uint8_t(rows_now - 1));
        const uint8_t height = rows_now > 25                           ? 8
                               : m_.config.adapter == adapter::vga     ? 16
                               : m_.config.adapter == adapter::ega_350 ? 14
                                                                       : 8;
        mem.set_word(bda, 0x85, height);
    }
    if (clear) {
        if (info.text) {
            const uint32_t base = linear(display_segment(), 0);
            const size_t bytes = m_.config.adapter == adapter::mda ? 0x1000 : 0x8000;
            for (size_t i = 0; i < bytes; i += 2) mem.set_word(uint32_t(base + i), 0x0720);
        } else {
            mem.fill(linear(info.segment, 0), 0, info.segment == 0xA000 ? 0x10000 : 0x8000);
        }
    }
    m_.screen_changed(screen_change::mode);
}

void video_bios::set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    m_.memory.set_word(bda, uint16_t(bda_cursor_positions + 2 * (page & 7)),
                       uint16_t(row << 8 | column));
    m_.screen_changed(screen_change::cursor);
}

void video_bios::write_cells(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                             bool keep_attribute) {
    if (!text_mode()) return;  // graphics characters are not modelled
    const uint16_t position = m_.memory.word(bda, uint16_t(bda_cursor_positions + 2 * (page & 7)));
    const unsigned cols = columns();
    unsigned cell = (position >> 8) * cols + (position & 0xFF);
    const unsigned page_cells = m_.memory.word(bda, bda_video_page_size) / 2;
    const uint16_t base = page_offset(page);
    for (unsigned i = 0; i < count && cell < page_cells; ++i, ++cell) {
        const uint32_t at = linear(display_segment(), uint16_t(base + cell * 2));
        m_.memory.set_byte(at, character);
        if (!keep_attribute) m_.memory.set_byte(at + 1, attribute);
    }
    m_.screen_changed(screen_change::display_memory);
}

void video_bios::scroll(uint8_t page, int lines, uint8_t attribute, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right) {
    if (!text_mode()) return;
    const int cols = columns();
    const int last_row = rows() - 1;
    if (right >= cols) right = uint8_t(cols - 1);
    if (bottom > last_row) bottom = uint8_t(last_row);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const bool blank = lines == 0 || lines >= height || -lines >= height;
    const uint16_t base = page_offset(page);
    physical_memory& mem = m_.memory;
    auto at = [&](int row, int column) {
        return linear(display_segment(), uint16_t(base + (row * cols + column) * 2));
    };
    if (blank) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                mem.set_word(at(r, c), uint16_t(attribute << 8 | ' '));
    } else if (lines > 0) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                mem.set_word(at(r, c), r + lines <= bottom ? mem.word(at(r + lines, c))
                                                           : uint16_t(attribute << 8 | ' '));
    } else {
        const int down = -lines;
        for (int r = bottom; r >= top; --r)
            for (int c = left; c <= right; ++c)
                mem.set_word(at(r, c), r - down >= top ? mem.word(at(r - down, c))
                                                       : uint16_t(attribute << 8 | ' '));
    }
    m_.screen_scrolled(scroll_window{blank ? 0 : lines, attribute, top, left, bottom, right, page});
    m_.screen_changed(screen_change::display_memory);
}

void video_bios::scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    scroll(active_page(), lines, attribute, top, left, bottom, right);
}

void video_bios::teletype(uint8_t character) {
    const uint8_t page = active_page();
    const uint16_t position = m_.memory.word(bda, uint16_t(bda_cursor_positions + 2 * page));
    int row = position >> 8;
    int column = position & 0xFF;
    const int cols = columns();
    const int last_row = rows() - 1;
    switch (character) {
    case 0x07: ++beeps; return;
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0D: column = 0; break;
    case 0x0A: ++row; break;
    default:
        write_cells(page, character, 0, 1, true);
        if (++column >= cols) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row > last_row) {
        // The new line takes the attribute of the cell under the cursor.
        const uint16_t under = m_.memory.word(linear(
            display_segment(), uint16_t(page_offset(page) + (last_row * cols + column) * 2)));
        scroll(page, 1, uint8_t(under >> 8), 0, 0, uint8_t(last_row), uint8_t(cols - 1));
        row = last_row;
    }
    set_cursor(page, uint8_t(row), uint8_t(column));
}

void video_bios::interrupt(registers& r) {
    physical_memory& mem = m_.memory;
    const bool ega_or_vga = m_.config.adapter != adapter::mda && m_.config.adapter != adapter::cga;
    switch (r.ah()) {
    case 0x00: set_mode(r.al()); break;
    case 0x01:
        mem.set_word(bda, bda_cursor_shape, r.cx);
        m_.screen_changed(screen_change::cursor_shape);
        break;
    case 0x02: set_cursor(r.bh(), r.dh(), r.dl()); break;
    case 0x03: {
        const uint16_t position = mem.word(bda, uint16_t(bda_cursor_positions + 2 * (r.bh() & 7)));
        r.dx = position;
        r.cx = mem.word(bda, bda_cursor_shape);
        break;
    }
    case 0x05: {
        const uint8_t page = r.al() & 7;
        mem.set_byte(bda, bda_active_page, page);
        mem.set_word(bda, bda_video_page_start, page_offset(page));
        m_.screen_changed(screen_change::page);
        break;
    }
    case 0x06: scroll(active_page(), r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl()); break;
    case 0x07:
        scroll(active_page(), -int(r.al() ? r.al() : 0xFF), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08: {
        const uint16_t position = mem.word(bda, uint16_t(bda_cursor_positions + 2 * (r.bh() & 7)));
        const unsigned cell = (position >> 8) * columns() + (position & 0xFF);
        r.ax = mem.word(linear(display_segment(), uint16_t(page_offset(r.bh()) + cell * 2)));
        break;
    }
    case 0x09: write_cells(r.bh(), r.al(), r.bl(), r.cx, false); break;
    case 0x0A: write_cells(r.bh(), r.al(), 0, r.cx, true); break;
    case 0x0E: teletype(r.al()); break;
    case 0x0F:
        r.set_al(mode());
        r.set_ah(columns());
        r.set_bh(active_page());
        break;
    case 0x10:
        if (r.al() == 0x02 && ega_or_vga) {
            std::array<uint8_t, 17> table{};
            for (size_t i = 0; i < table.size(); ++i) table[i] = mem.byte(r.es, uint16_t(r.dx + i));
            palette_loads.push_back(table);
        }
        break;
    case 0x11:
        if (r.al() == 0x30 && ega_or_vga && m_.config.font_information.value_or(true)) {
            r.cx = mem.word(bda, 0x85);
            r.set_dl(mem.byte(bda, bda_video_rows));
            r.es = 0xC000;
            r.bp = 0x0000;
        }
        break;
    case 0x12:
        if (r.bl() == 0x10 && ega_or_vga) {
            r.set_bh(mode() == 7 ? 1 : 0);
            r.set_bl(0x03);  // 256 KB
            r.set_ch(0x00);
            r.set_cl(mem.byte(bda, 0x88) & 0x0F);
        }
        break;
    case 0x1A:
        if (r.al() == 0x00 && m_.config.adapter == adapter::vga) {
            r.set_al(0x1A);
            r.set_bl(mode() == 7 ? 0x07 : 0x08);
            r.set_bh(0x00);
        }
        break;
    default: break;  // functions the model does not offer come back unchanged
    }
}

}  // namespace model
